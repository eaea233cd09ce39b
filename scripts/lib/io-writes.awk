# The module's I/O writes to the CMOS extended bank and the post-code ports
# from a QEMU trace (-trace memory_region_ops_write), between the markers
# written to port 460h ("QBO1" before the module, "QBO2" after it):
# one "port value width" line each, hex. Used by run-qemu.sh and run-ovmf.sh.
/memory_region_ops_write/ {
  addr = ""; value = ""; size = ""
  for (i = 1; i <= NF; i++) {
    if ($i == "addr")  addr = $(i + 1)
    if ($i == "value") value = $(i + 1)
    if ($i == "size")  size = $(i + 1)
  }
  if (addr == "0x460" && value == "0x51424f31") { inside = 1; next }
  if (addr == "0x460" && value == "0x51424f32") { inside = 0; next }
  if (inside && (addr == "0x72" || addr == "0x73" || addr == "0x80" || addr == "0x84" || addr == "0xe8" || addr == "0xcb0"))
    print addr, value, size
}
