/* Execute-in-place PEIM image: code and constants in flash, data and bss
   in flash too (writes to them need not persist).
   Nothing runs before the entry point, so static constructors are refused
   at link time.
   The same link is the PE32 image PlatformInfo.efi (elf-to-peim): the
   first 200h bytes above the image base hold the PE headers, and every
   output section starts on a 40h boundary, the image's section and file
   alignment, so the PE sections lie at their link addresses. */
ENTRY(_ModuleEntryPoint)
SECTIONS
{
  . = 0xFFF00000 + 0x200;
  .text   : ALIGN(0x40) { *(.text .text.*) }
  .rodata : ALIGN(0x40) { *(.rodata .rodata.*) }
  .data   : ALIGN(0x40) { *(.data .data.*) }
  .bss    : ALIGN(0x40) { *(.bss .bss.* COMMON) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(SIZEOF(.init_array) == 0, "static constructors in firmware code: nothing would run them")
