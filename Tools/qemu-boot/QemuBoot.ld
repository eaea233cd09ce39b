/* Boot stub image for an emulated machine: loaded into RAM at 1 MiB by
   the machine's Multiboot loader, the loader header first. The module's
   code and data are linked in unchanged; in RAM its globals are writable. */
ENTRY(QemuBootStart)
SECTIONS
{
  . = 0x00100000;
  .text   : { KEEP(*(.multiboot)) *(.text.QemuBootStart) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data   : { *(.data .data.*) }
  .bss    : { *(.bss .bss.* COMMON) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(SIZEOF(.init_array) == 0, "static constructors: nothing would run them")
ASSERT(ADDR(.bss) + SIZEOF(.bss) < 0x00EF0000, "the image reaches the RAM an absent sideband bridge's mirrors land in")
