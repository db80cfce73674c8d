# A Python host: the module through ctypes, one call, and the end of the
# program, which never unloads a library it loaded.
#   python3 ctypes_host.py MODULE
import ctypes
import sys

module = ctypes.CDLL(sys.argv[1])
result = ctypes.create_string_buffer(16)
answer = module.ParseTag(b"python", ctypes.c_size_t(0), result)
print(f'ParseTag(python) -> {answer} "{result.value.decode()}"', flush=True)
