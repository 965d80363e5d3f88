// The panel of Frayline in Shotcut: a slider for each of the eight values
// and a checkbox for each of the three switches, under the module's names,
// with its defaults and ranges (0 to 1, as the frei0r filter takes them).
// X Speed and Y Speed have no keyframes: a changing speed would make the
// drift of a frame depend on every frame before it, which preview after a
// seek and parallel export cannot reproduce.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Shotcut.KeyframableFilter {
    property string xDistortion: '0'
    property string yDistortion: '1'
    property string strengthX: '2'
    property string strengthY: '3'
    property string frequence: '4'
    property string randomStrength: '5'
    property string xSpeed: '6'
    property string ySpeed: '7'
    property string randomMode: '8'
    property string swapXY: '9'
    property string colorInfluence: '10'
    property double xDistortionDefault: 0.25
    property double yDistortionDefault: 0
    property double strengthXDefault: 0.5
    property double strengthYDefault: 0.5
    property double frequenceDefault: 0.25
    property double randomStrengthDefault: 0.25
    property double xSpeedDefault: 0.5
    property double ySpeedDefault: 0.5
    property bool randomModeDefault: false
    property bool swapXYDefault: false
    property bool colorInfluenceDefault: false

    function setControls() {
        var position = getPosition();
        blockUpdate = true;
        xDistortionSlider.value = filter.getDouble(xDistortion, position);
        xDistortionKeyframesButton.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(xDistortion) > 0;
        yDistortionSlider.value = filter.getDouble(yDistortion, position);
        yDistortionKeyframesButton.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(yDistortion) > 0;
        strengthXSlider.value = filter.getDouble(strengthX, position);
        strengthXKeyframesButton.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(strengthX) > 0;
        strengthYSlider.value = filter.getDouble(strengthY, position);
        strengthYKeyframesButton.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(strengthY) > 0;
        frequenceSlider.value = filter.getDouble(frequence, position);
        frequenceKeyframesButton.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(frequence) > 0;
        randomStrengthSlider.value = filter.getDouble(randomStrength, position);
        randomStrengthKeyframesButton.checked = filter.animateIn <= 0 && filter.animateOut <= 0 && filter.keyframeCount(randomStrength) > 0;
        xSpeedSlider.value = filter.getDouble(xSpeed);
        ySpeedSlider.value = filter.getDouble(ySpeed);
        randomModeCheckBox.checked = filter.getDouble(randomMode) >= 0.5;
        swapXYCheckBox.checked = filter.getDouble(swapXY) >= 0.5;
        colorInfluenceCheckBox.checked = filter.getDouble(colorInfluence) >= 0.5;
        blockUpdate = false;
        enableControls(isSimpleKeyframesActive());
    }

    function enableControls(enabled) {
        xDistortionSlider.enabled = yDistortionSlider.enabled = strengthXSlider.enabled = strengthYSlider.enabled = frequenceSlider.enabled = randomStrengthSlider.enabled = enabled;
    }

    function updateSimpleKeyframes() {
        updateFilter(xDistortion, xDistortionSlider.value, xDistortionKeyframesButton, null);
        updateFilter(yDistortion, yDistortionSlider.value, yDistortionKeyframesButton, null);
        updateFilter(strengthX, strengthXSlider.value, strengthXKeyframesButton, null);
        updateFilter(strengthY, strengthYSlider.value, strengthYKeyframesButton, null);
        updateFilter(frequence, frequenceSlider.value, frequenceKeyframesButton, null);
        updateFilter(randomStrength, randomStrengthSlider.value, randomStrengthKeyframesButton, null);
    }

    keyframableParameters: [xDistortion, yDistortion, strengthX, strengthY, frequence, randomStrength]
    startValues: [xDistortionDefault, yDistortionDefault, strengthXDefault, strengthYDefault, frequenceDefault, randomStrengthDefault]
    middleValues: [xDistortionDefault, yDistortionDefault, strengthXDefault, strengthYDefault, frequenceDefault, randomStrengthDefault]
    endValues: [xDistortionDefault, yDistortionDefault, strengthXDefault, strengthYDefault, frequenceDefault, randomStrengthDefault]
    width: 400
    height: 420
    Component.onCompleted: {
        if (filter.isNew) {
            filter.set(xDistortion, xDistortionDefault);
            filter.set(yDistortion, yDistortionDefault);
            filter.set(strengthX, strengthXDefault);
            filter.set(strengthY, strengthYDefault);
            filter.set(frequence, frequenceDefault);
            filter.set(randomStrength, randomStrengthDefault);
            filter.set(xSpeed, xSpeedDefault);
            filter.set(ySpeed, ySpeedDefault);
            filter.set(randomMode, randomModeDefault ? 1 : 0);
            filter.set(swapXY, swapXYDefault ? 1 : 0);
            filter.set(colorInfluence, colorInfluenceDefault ? 1 : 0);
            filter.savePreset(preset.parameters);
        }
        setControls();
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 4

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: preset

            parameters: [xDistortion, yDistortion, strengthX, strengthY, frequence, randomStrength, xSpeed, ySpeed, randomMode, swapXY, colorInfluence]
            Layout.columnSpan: 3
            onBeforePresetLoaded: {
                resetSimpleKeyframes();
            }
            onPresetSelected: {
                setControls();
                initializeSimpleKeyframes();
            }
        }

        Label {
            text: qsTr('X Distortion')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: xDistortionSlider

            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            decimals: 3
            onValueChanged: updateFilter(xDistortion, value, xDistortionKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: xDistortionSlider.value = xDistortionDefault
        }

        Shotcut.KeyframesButton {
            id: xDistortionKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, xDistortion, xDistortionSlider.value);
            }
        }

        Label {
            text: qsTr('Y Distortion')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: yDistortionSlider

            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            decimals: 3
            onValueChanged: updateFilter(yDistortion, value, yDistortionKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: yDistortionSlider.value = yDistortionDefault
        }

        Shotcut.KeyframesButton {
            id: yDistortionKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, yDistortion, yDistortionSlider.value);
            }
        }

        Label {
            text: qsTr('Strength X')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: strengthXSlider

            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            decimals: 3
            onValueChanged: updateFilter(strengthX, value, strengthXKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: strengthXSlider.value = strengthXDefault
        }

        Shotcut.KeyframesButton {
            id: strengthXKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, strengthX, strengthXSlider.value);
            }
        }

        Label {
            text: qsTr('Strength Y')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: strengthYSlider

            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            decimals: 3
            onValueChanged: updateFilter(strengthY, value, strengthYKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: strengthYSlider.value = strengthYDefault
        }

        Shotcut.KeyframesButton {
            id: strengthYKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, strengthY, strengthYSlider.value);
            }
        }

        Label {
            text: qsTr('Frequence')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: frequenceSlider

            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            decimals: 3
            onValueChanged: updateFilter(frequence, value, frequenceKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: frequenceSlider.value = frequenceDefault
        }

        Shotcut.KeyframesButton {
            id: frequenceKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, frequence, frequenceSlider.value);
            }
        }

        Label {
            text: qsTr('Random Strength')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: randomStrengthSlider

            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            decimals: 3
            onValueChanged: updateFilter(randomStrength, value, randomStrengthKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: randomStrengthSlider.value = randomStrengthDefault
        }

        Shotcut.KeyframesButton {
            id: randomStrengthKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, randomStrength, randomStrengthSlider.value);
            }
        }

        Label {
            text: qsTr('X Speed')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: xSpeedSlider

            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            decimals: 3
            onValueChanged: filter.set(xSpeed, value)
        }

        Shotcut.UndoButton {
            onClicked: xSpeedSlider.value = xSpeedDefault
        }

        Item {
            width: 1
        }

        Label {
            text: qsTr('Y Speed')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: ySpeedSlider

            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            decimals: 3
            onValueChanged: filter.set(ySpeed, value)
        }

        Shotcut.UndoButton {
            onClicked: ySpeedSlider.value = ySpeedDefault
        }

        Item {
            width: 1
        }

        Item {
            width: 1
        }

        CheckBox {
            id: randomModeCheckBox

            text: qsTr('Random Mode')
            onClicked: filter.set(randomMode, checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                randomModeCheckBox.checked = randomModeDefault;
                filter.set(randomMode, randomModeDefault ? 1 : 0);
            }
        }

        Item {
            width: 1
        }

        Item {
            width: 1
        }

        CheckBox {
            id: swapXYCheckBox

            text: qsTr('Swap X and Y')
            onClicked: filter.set(swapXY, checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                swapXYCheckBox.checked = swapXYDefault;
                filter.set(swapXY, swapXYDefault ? 1 : 0);
            }
        }

        Item {
            width: 1
        }

        Item {
            width: 1
        }

        CheckBox {
            id: colorInfluenceCheckBox

            text: qsTr('Color Influence')
            onClicked: filter.set(colorInfluence, checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                colorInfluenceCheckBox.checked = colorInfluenceDefault;
                filter.set(colorInfluence, colorInfluenceDefault ? 1 : 0);
            }
        }

        Item {
            width: 1
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        function onInChanged() {
            updateSimpleKeyframes();
        }

        function onOutChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateInChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateOutChanged() {
            updateSimpleKeyframes();
        }

        function onPropertyChanged(name) {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }
}
