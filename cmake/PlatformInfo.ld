/* Execute-in-place PEIM image: code and constants in flash, data and bss
   in flash too (writes to them need not persist). */
ENTRY(_ModuleEntryPoint)
SECTIONS
{
  . = 0xFFF00000;
  .text   : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data   : { *(.data .data.*) }
  .bss    : { *(.bss .bss.* COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
