#!/usr/bin/python3
"""Reads a notice window as a screen reader does, through AT-SPI.

    atspi_notice.py PID [--text-length N] [--press]

Finds the application with process id PID on the accessibility bus of the
session, waits for its window, and prints what it exposes: the window's
role, name and description, the role of what describes it, the text of its
text field (once it holds at least N characters besides line breaks, when
given), and
the button. Each field is printed as "KEY LENGTH", a line break, LENGTH
bytes of UTF-8 and a line break. With --press, it then activates the button
as a screen reader user would. Exits 1 when nothing is found in time.
"""
import sys
import time

import pyatspi

PATIENCE = 20.0


def find(accessible, role):
    if accessible is None:
        return None
    if accessible.getRole() == role:
        return accessible
    for index in range(accessible.childCount):
        found = find(accessible.getChildAtIndex(index), role)
        if found is not None:
            return found
    return None


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is not None and application.get_process_id() == pid:
                return application
        except Exception:  # an application that went away meanwhile
            continue
    return None


def read(window, text_length):
    text_field = find(window, pyatspi.ROLE_TEXT)
    text = text_field.queryText() if text_field is not None else None
    content = text.getText(0, -1) if text is not None else None
    # Line breaks do not count: a text of many lines is as long as the rest.
    if content is not None and text_length is not None and len(content.replace("\n", "")) < text_length:
        return None
    button = find(window, pyatspi.ROLE_PUSH_BUTTON)
    states = button.getState() if button is not None else None
    described_by = [
        relation.getTarget(0).getRoleName()
        for relation in window.getRelationSet()
        if relation.getRelationType() == pyatspi.RELATION_DESCRIBED_BY
    ]
    return {
        "role": window.getRoleName(),
        "name": window.name,
        "description": window.description,
        "described_by": " ".join(described_by),
        "text": content if content is not None else "",
        "button": button.name if button is not None else "",
        "button_default": str(button is not None and states.contains(pyatspi.STATE_IS_DEFAULT)),
        "button_focused": str(button is not None and states.contains(pyatspi.STATE_FOCUSED)),
    }, button


def main():
    pid = int(sys.argv[1])
    text_length = None
    if "--text-length" in sys.argv:
        text_length = int(sys.argv[sys.argv.index("--text-length") + 1])
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        application = application_of(pid)
        window = application.getChildAtIndex(0) if application and application.childCount else None
        found = read(window, text_length) if window is not None else None
        if found is not None:
            exposed, button = found
            for key, value in exposed.items():
                data = value.encode("utf-8", "surrogateescape")
                sys.stdout.buffer.write(f"{key} {len(data)}\n".encode() + data + b"\n")
            sys.stdout.flush()
            if "--press" in sys.argv and button is not None:
                button.queryAction().doAction(0)
            return 0
        time.sleep(0.05)
    return 1


if __name__ == "__main__":
    sys.exit(main())
