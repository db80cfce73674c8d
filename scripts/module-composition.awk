# What a linked module is made of, from its GNU ld link map: the bytes of the
# input sections kept in the output, by where they came from.
function category(file) {
  if (file ~ /\.rc\.(obj|res)/) return "resources"
  if (file ~ /CMakeFiles\/|libtovrel_/) return "own code"
  if (file ~ /libgcc/) return "libgcc"
  if (file ~ /lib(kernel32|user32|gdi32|comctl32)\.a|_defs[0-9]+\.o|_def[ht]\.o|_d[0-9]+\.o|\.dll\.a/) return "import stubs"
  # What the linker makes itself: the export table and the base relocations
  # ("dll stuff" in the map), the words its script puts down.
  if (file ~ /^(dll|LONG|QUAD)$/) return "linker tables"
  if (file ~ /libstdc\+\+|libsupc\+\+|winpthread|libpthread/) return "C++ runtime"
  return "C runtime"
}
function hex(text,    value, i) {
  value = 0
  text = tolower(substr(text, 3))
  for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
  return value
}
function add(name, size, file) {
  if (name ~ /^\.(debug|comment|note|stab|gnu_debug)/) return
  if (file == "" || size == "") return
  bytes[category(file)] += hex(size)
}
/^Linker script and memory map/ { inside = 1; next }
!inside { next }
/^ [.A-Za-z_]/ {
  if (pending != "") pending = ""
  if (NF >= 4 && $2 ~ /^0x/) { add($1, $3, $4) }
  else if (NF == 1) { pending = $1 }
  next
}
/^ +0x/ && pending != "" {
  if (NF >= 3) add(pending, $2, $3)
  pending = ""
  next
}
END {
  n = split("own code,C runtime,libgcc,C++ runtime,import stubs,linker tables,resources", order, ",")
  out = ""
  for (i = 1; i <= n; ++i) {
    if (bytes[order[i]] == 0) continue
    size = bytes[order[i]] < 102 ? bytes[order[i]] " B" : sprintf("%.1f KB", bytes[order[i]] / 1024)
    out = out (out == "" ? "" : ", ") order[i] " " size
  }
  print out
}
