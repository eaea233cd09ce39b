/* Execute-in-place PEIM image: code and constants in flash, data and bss
   in flash too (writes to them need not persist).
   Nothing runs before the entry point, so static constructors are refused
   at link time. */
ENTRY(_ModuleEntryPoint)
SECTIONS
{
  . = 0xFFF00000;
  .text   : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data   : { *(.data .data.*) }
  .bss    : { *(.bss .bss.* COMMON) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(SIZEOF(.init_array) == 0, "static constructors in firmware code: nothing would run them")
