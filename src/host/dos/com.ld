/* A DOS .COM program: one segment, loaded at offset 100h after the program segment prefix,
   the start-up first. The BSS and the stack share the rest of the 64 KiB segment. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .start : { KEEP(*(.start)) }
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*) .init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame* .comment .note* .gnu.* .debug*) }
  /* What the stack keeps for itself below the top of the segment. */
  ASSERT(__bss_end <= 0xE000, "the program and its data leave too little room for the stack")
}
