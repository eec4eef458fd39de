#!/usr/bin/python3
# Prints, as JSON, the accessible tree that a screen reader reads from the session's accessibility
# bus: for each application whose name contains the first argument, every object down the tree as
# {depth, role, name, description, states, value}, with the live-region attributes and, for a
# live region, its text. Objects beyond MAX_OBJECTS are left out and counted.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_OBJECTS = 20000


def value_of(node):
    try:
        value = node.get_value_iface()
    except Exception:
        return None
    if value is None:
        return None
    try:
        text = value.get_text() if hasattr(value, "get_text") else None
    except Exception:
        text = None
    try:
        return {"current": value.get_current_value(), "text": text}
    except Exception:
        return None


def walk(node, depth, out, counts):
    if len(out) >= MAX_OBJECTS:
        counts["left"] += 1
        return
    try:
        states = node.get_state_set().get_states()
        entry = {
            "depth": depth,
            "role": node.get_role_name(),
            "name": node.get_name() or "",
            "description": node.get_description() or "",
            "states": [Atspi.StateType(s).value_nick for s in states],
        }
    except Exception as error:  # an object that went away while being read
        out.append({"depth": depth, "role": "gone", "name": str(error), "states": []})
        return
    value = value_of(node)
    if value is not None:
        entry["value"] = value
    try:
        attributes = node.get_attributes() or {}
    except Exception:
        attributes = {}
    kept = {k: v for k, v in attributes.items() if k in ("live", "container-live", "atomic", "xml-roles")}
    if kept:
        entry["attributes"] = kept
    if "live" in kept:
        try:
            text = node.get_text_iface()
            entry["text"] = text.get_text(0, text.get_character_count()) if text else ""
        except Exception:
            entry["text"] = ""
    out.append(entry)
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, out, counts)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else ""
    desktop = Atspi.get_desktop(0)
    apps = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        name = app.get_name() or ""
        if wanted not in name:
            continue
        out = []
        counts = {"left": 0}
        walk(app, 0, out, counts)
        apps.append({"name": name, "objects": out, "leftOut": counts["left"]})
    json.dump(apps, sys.stdout)


main()
