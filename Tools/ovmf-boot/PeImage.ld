/* A PE32 image of the OVMF test tooling (elf-to-peim): the first 200h
   bytes hold the PE headers, every output section starts on a 40h
   boundary (the image's section and file alignment). The loader
   relocates the image wherever it puts it. */
SECTIONS
{
  . = 0x200;
  .text   : ALIGN(0x40) { *(.text .text.*) }
  .rodata : ALIGN(0x40) { *(.rodata .rodata.*) }
  .data   : ALIGN(0x40) { *(.data .data.*) }
  .bss    : ALIGN(0x40) { *(.bss .bss.* COMMON) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(SIZEOF(.init_array) == 0, "static constructors: nothing would run them")
