# The module's SMBus transactions from a QEMU trace (-trace
# memory_region_ops_write), between the markers written to port 460h
# ("QBO1" before the module, "QBO2" after it): one line per write of the
# start bit to host control, "slave-address command control" (hex: the
# transmit slave address and host command last written before it). Set
# base to the controller's I/O base (-v base=0x700). Used by run-ovmf.sh --fru.
# (POSIX awk: no strtonum, no bit operations.)
function hex(text,    n, i, c) {
  n = 0
  text = tolower(text)
  sub(/^0x/, "", text)
  for (i = 1; i <= length(text); i++) {
    c = index("0123456789abcdef", substr(text, i, 1))
    if (c == 0) break
    n = n * 16 + c - 1
  }
  return n
}
/memory_region_ops_write/ {
  addr = ""; value = ""
  for (i = 1; i <= NF; i++) {
    if ($i == "addr")  addr = $(i + 1)
    if ($i == "value") value = $(i + 1)
  }
  if (addr == "0x460" && value == "0x51424f31") { inside = 1; next }
  if (addr == "0x460" && value == "0x51424f32") { inside = 0; next }
  if (!inside || addr == "") next
  offset = hex(addr) - hex(base)
  if (offset == 3) command = hex(value)
  if (offset == 4) slave = hex(value)
  if (offset == 2 && int(hex(value) / 64) % 2 == 1) printf "0x%02X 0x%02X 0x%02X\n", slave, command, hex(value)
}
