// Frayline in Shotcut: the frei0r filter frei0r.frayline under "Frayline".
// Shotcut reads its filters from share/shotcut/qml/filters/ beside the
// program only, so this folder reaches it through a system install.
//
// The six values listed here are keyframable; X Speed and Y Speed stay one
// value for the whole clip (ui.qml), since the drift at a time is the speed
// times that time only while the speed does not change.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr("Frayline")
    keywords: qsTr('distort displace random noise drift glitch', 'search keywords for the Frayline video filter') + ' frayline'
    mlt_service: "frei0r.frayline"
    qml: "ui.qml"

    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        simpleProperties: ['0', '1', '2', '3', '4', '5']
        parameters: [
            Parameter {
                name: qsTr('X Distortion')
                property: '0'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Y Distortion')
                property: '1'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Strength X')
                property: '2'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Strength Y')
                property: '3'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Frequence')
                property: '4'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Random Strength')
                property: '5'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
