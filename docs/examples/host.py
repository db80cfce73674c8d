#!/usr/bin/env python3
"""A Python host: loads the module with ctypes, calls each entry point once,
unloads it.

    python3 host.py MODULE      (tovrel_plugin.so, or tovrel_plugin.dll)
"""
import ctypes
import sys

WINDOWS = sys.platform == "win32"


class Plugin:
    """The loaded module; unloaded when the `with` block ends."""

    def __init__(self, path):
        # 32-bit Windows modules use stdcall (WinDLL); elsewhere there is one
        # convention. Loading returns once the load notice was acknowledged,
        # and raises OSError when it cannot be shown.
        self._library = (ctypes.WinDLL if WINDOWS else ctypes.CDLL)(path)
        self._declare("Initialize", ctypes.c_int32, [ctypes.c_int32, ctypes.c_size_t, ctypes.c_size_t])
        self._declare("Uninitialize", None, [])
        self._declare("ParseCommand", ctypes.c_int32,
                      [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p])
        self._declare("ParseTag", ctypes.c_int32, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p])
        self._declare("ReceiveNotify", ctypes.c_int32,
                      [ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_size_t])

    def _declare(self, name, result, arguments):
        function = getattr(self._library, name)
        function.restype = result
        function.argtypes = arguments

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        """Unloads the module (ctypes has no call of its own for it); the
        entry points must not be called afterwards."""
        if self._library is None:
            return
        handle, self._library = self._library._handle, None
        if WINDOWS:
            kernel32 = ctypes.WinDLL("kernel32")
            kernel32.FreeLibrary.argtypes = [ctypes.c_void_p]
            kernel32.FreeLibrary(handle)
        else:
            dlclose = ctypes.CDLL(None).dlclose
            dlclose.argtypes = [ctypes.c_void_p]
            dlclose(handle)

    # Each call blocks until the user has acknowledged its notice. A boolean
    # result is in the low byte; False from initialize, parse_command or
    # parse_tag means the notice could not be shown (nothing was written).

    def initialize(self, version):
        return bool(self._library.Initialize(version, 0, 0) & 0xFF)

    def uninitialize(self):
        self._library.Uninitialize()

    def parse_command(self, command, appended):
        """(handled, result text) or (False, None)."""
        result = ctypes.create_string_buffer(5)  # "test" and its zero byte
        if self._library.ParseCommand(command, appended, 0, result) & 0xFF:
            return True, result.value
        return False, None

    def parse_tag(self, tag):
        result = ctypes.create_string_buffer(5)
        if self._library.ParseTag(tag, 0, result) & 0xFF:
            return True, result.value
        return False, None

    def receive_notify(self, text):
        return bool(self._library.ReceiveNotify(0, text, 0, 0) & 0xFF)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: host.py MODULE")
    try:
        plugin = Plugin(sys.argv[1])
    except OSError as error:
        sys.exit(f"cannot load {sys.argv[1]}: {error}")
    with plugin:
        print("Initialize ->", plugin.initialize(1))
        print("ParseTag ->", plugin.parse_tag(b"abc"))
        print("ParseCommand ->", plugin.parse_command(b"open", b" now"))
        print("ReceiveNotify ->", plugin.receive_notify(b"hello"))
        plugin.uninitialize()


if __name__ == "__main__":
    main()
