#!/usr/bin/env python3
"""The editors' description files against the module's own metadata.

MLT reads the module's parameters (`melt -query filter=frei0r.frayline`);
each editor's files must name the same parameters, at the same indices,
with the same types, defaults and ranges. X Speed and Y Speed must be one
value per clip (a keyframed speed cannot be drawn frame by frame without
its history); every other number must take keyframes, every switch must be
a checkbox.

    check_descriptions.py kdenlive|shotcut|flowblade --editors DIR --module-dir DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import yaml

SERVICE = "frei0r.frayline"
CONSTANT = {"X Speed", "Y Speed"}


class Mismatch(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Mismatch(message)


def module_parameters(module_dir):
    """[{index, title, type, minimum, maximum, default}] as MLT reads the module."""
    env = dict(os.environ, FREI0R_PATH=module_dir)
    done = subprocess.run(["melt", "-query", "filter=" + SERVICE], env=env,
                          capture_output=True, text=True, timeout=60, check=True)
    metadata = yaml.safe_load(done.stdout)
    expect(isinstance(metadata, dict) and metadata.get("identifier") == SERVICE,
           f"melt does not know {SERVICE} from {module_dir}:\n{done.stdout}{done.stderr}")
    parameters = []
    for p in metadata["parameters"]:
        parameters.append({
            "index": int(p["identifier"]),
            "title": p["title"],
            "type": p["type"],
            "minimum": float(p["minimum"]),
            "maximum": float(p["maximum"]),
            "default": float(p["default"]),
        })
    expect([p["index"] for p in parameters] == list(range(len(parameters))),
           "module parameters are not numbered 0..n-1")
    return parameters


def same_number(text, value):
    return abs(float(text) - value) < 1e-9


def kind(parameter):
    """What an editor must show: 'keyframed', 'constant' or 'switch'."""
    if parameter["type"] == "boolean":
        return "switch"
    expect(parameter["type"] == "float", f"unexpected type {parameter['type']}")
    return "constant" if parameter["title"] in CONSTANT else "keyframed"


def check_kdenlive(editors, parameters):
    path = os.path.join(editors, "kdenlive", "frei0r_frayline.xml")
    effect = ElementTree.parse(path).getroot()
    expect(effect.tag == "effect" and effect.get("tag") == SERVICE and effect.get("id") == SERVICE,
           f"{path}: not an effect for {SERVICE}")
    described = effect.findall("parameter")
    expect(len(described) == len(parameters),
           f"{path}: {len(described)} parameters, the module has {len(parameters)}")
    wanted_type = {"keyframed": "animated", "constant": "constant", "switch": "bool"}
    for p, d in zip(parameters, described):
        where = f"{path}: parameter {p['index']} ({p['title']})"
        expect(d.get("name") == str(p["index"]), f"{where}: addressed as {d.get('name')!r}")
        expect(d.findtext("name") == p["title"], f"{where}: shown as {d.findtext('name')!r}")
        expect(d.get("type") == wanted_type[kind(p)],
               f"{where}: type {d.get('type')!r}, wants {wanted_type[kind(p)]!r}")
        expect(same_number(d.get("default"), p["default"]), f"{where}: default {d.get('default')}")
        if kind(p) != "switch":
            # A factor scales the slider, not the value MLT gets: none is used.
            expect(d.get("factor") is None, f"{where}: has a factor")
            expect(same_number(d.get("min"), p["minimum"]) and same_number(d.get("max"), p["maximum"]),
                   f"{where}: range {d.get('min')}..{d.get('max')}")


def qml_blocks(text, element):
    """The bodies of `element { ... }` blocks, in order (no nesting inside)."""
    return re.findall(re.escape(element) + r"\s*\{([^{}]*)\}", text)


def qml_value(block, name):
    found = re.search(r"^\s*" + re.escape(name) + r"\s*:\s*(.+?)\s*$", block, re.M)
    return found.group(1) if found else None


def qml_text(value):
    found = re.fullmatch(r"qsTr\('([^']*)'\)|'([^']*)'|\"([^\"]*)\"|qsTr\(\"([^\"]*)\"\)", value or "")
    return next((g for g in found.groups() if g is not None), None) if found else None


def check_shotcut(editors, parameters):
    folder = os.path.join(editors, "shotcut", "frayline")
    meta = open(os.path.join(folder, "meta.qml")).read()
    ui = open(os.path.join(folder, "ui.qml")).read()

    expect(qml_text(qml_value(meta, "mlt_service")) == SERVICE, "meta.qml: mlt_service")
    keyframed = [p for p in parameters if kind(p) == "keyframed"]
    listed = qml_blocks(meta, "Parameter")
    expect(len(listed) == len(keyframed),
           f"meta.qml: {len(listed)} keyframable parameters, wants {len(keyframed)}")
    for p, block in zip(keyframed, listed):
        where = f"meta.qml: parameter {p['index']} ({p['title']})"
        expect(qml_text(qml_value(block, "property")) == str(p["index"]), f"{where}: property")
        expect(qml_text(qml_value(block, "name")) == p["title"], f"{where}: name")
        expect(same_number(qml_value(block, "minimum"), p["minimum"]) and
               same_number(qml_value(block, "maximum"), p["maximum"]), f"{where}: range")
    simple = re.search(r"simpleProperties:\s*\[([^\]]*)\]", meta).group(1)
    expect(re.findall(r"'([^']*)'", simple) == [str(p["index"]) for p in keyframed],
           "meta.qml: simpleProperties")

    # ui.qml: one `property string NAME: 'INDEX'` per parameter, its default,
    # and the control whose id starts with NAME.
    names = {int(i): n for n, i in re.findall(r"property string (\w+): '(\d+)'", ui)}
    expect(sorted(names) == [p["index"] for p in parameters],
           f"ui.qml: properties for {sorted(names)}, the module has {len(parameters)}")
    sliders = {qml_value(b, "id"): b for b in qml_blocks(ui, "Shotcut.SliderSpinner")}
    checkboxes = {qml_value(b, "id"): b for b in qml_blocks(ui, "CheckBox")}
    labels = [qml_text(qml_value(b, "text")) for b in qml_blocks(ui, "Label")]
    preset = re.search(r"parameters:\s*\[([^\]]*)\]", ui).group(1)
    expect([n.strip() for n in preset.split(",")] == [names[p["index"]] for p in parameters],
           "ui.qml: the preset does not hold every parameter in order")
    for p in parameters:
        name = names[p["index"]]
        where = f"ui.qml: parameter {p['index']} ({p['title']}, {name})"
        default = re.search(r"property (double|bool) " + name + r"Default: (\S+)", ui)
        expect(default is not None, f"{where}: no default")
        has_keyframes = re.search(r"id: " + name + r"KeyframesButton\b", ui) is not None
        if kind(p) == "switch":
            expect(default.group(1) == "bool" and default.group(2) == ("true" if p["default"] >= 0.5 else "false"),
                   f"{where}: default {default.group(2)}")
            box = checkboxes.get(name + "CheckBox")
            expect(box is not None, f"{where}: no checkbox")
            expect(qml_text(qml_value(box, "text")) == p["title"], f"{where}: checkbox text")
            expect(not has_keyframes, f"{where}: a switch with keyframes")
        else:
            expect(default.group(1) == "double" and same_number(default.group(2), p["default"]),
                   f"{where}: default {default.group(2)}")
            slider = sliders.get(name + "Slider")
            expect(slider is not None, f"{where}: no slider")
            expect(same_number(qml_value(slider, "minimumValue"), p["minimum"]) and
                   same_number(qml_value(slider, "maximumValue"), p["maximum"]), f"{where}: slider range")
            expect(p["title"] in labels, f"{where}: no label")
            expect(has_keyframes == (kind(p) == "keyframed"),
                   f"{where}: keyframes {'missing' if not has_keyframes else 'on a constant value'}")
    keyframable = re.search(r"keyframableParameters:\s*\[([^\]]*)\]", ui).group(1)
    expect([n.strip() for n in keyframable.split(",")] == [names[p["index"]] for p in keyframed],
           "ui.qml: keyframableParameters")


def check_flowblade(editors, parameters):
    path = os.path.join(editors, "flowblade", "frayline-filter.xml")
    entry = ElementTree.parse(path).getroot()
    expect(entry.tag == "filter" and entry.get("id") == SERVICE, f"{path}: not a filter for {SERVICE}")
    described = entry.findall("property")
    expect(len(described) == len(parameters),
           f"{path}: {len(described)} properties, the module has {len(parameters)}")
    wanted_editor = {"keyframed": "keyframe_editor", "constant": "slider", "switch": "booleancheckbox"}
    for p, d in zip(parameters, described):
        where = f"{path}: property {p['index']} ({p['title']})"
        # Flowblade addresses frei0r parameters by name, which MLT matches.
        expect(d.get("name") == p["title"], f"{where}: named {d.get('name')!r}")
        args = dict(a.split("=", 1) for a in d.get("args").split())
        expect(args.get("editor") == wanted_editor[kind(p)], f"{where}: editor {args.get('editor')!r}")
        expect(args.get("displayname", "").replace("!", " ") == p["title"], f"{where}: displayname")
        value = d.text
        if kind(p) == "keyframed":
            expect(args.get("exptype") == "keyframe_hcs" and value.startswith("0="), f"{where}: not keyframed")
            value = value[2:]
        expect(same_number(value, p["default"]), f"{where}: default {value}")
        if kind(p) != "switch":
            # Without range_out, Flowblade maps range_in onto 0..1.
            expect("range_out" not in args and p["minimum"] == 0 and p["maximum"] == 1,
                   f"{where}: range")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("editor", choices=["kdenlive", "shotcut", "flowblade"])
    parser.add_argument("--editors", required=True, help="frei0r/editors in the sources")
    parser.add_argument("--module-dir", required=True, help="the folder holding frayline.so")
    arguments = parser.parse_args()
    if shutil.which("melt") is None:
        print("SKIP: melt is not installed")
        return 77
    parameters = module_parameters(arguments.module_dir)
    check = {"kdenlive": check_kdenlive, "shotcut": check_shotcut, "flowblade": check_flowblade}
    try:
        check[arguments.editor](arguments.editors, parameters)
    except Mismatch as mismatch:
        print(f"FAIL: {mismatch}", file=sys.stderr)
        return 1
    print(f"{arguments.editor}: {len(parameters)} parameters agree with the module")
    return 0


if __name__ == "__main__":
    sys.exit(main())
