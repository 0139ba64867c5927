/* A DOS .EXE program of the small model: the header, then the code in a segment of its own
   (offsets from 0), then the data in a second segment that also holds the BSS and the stack at
   its top, so that the program has 64 KiB of code and 64 KiB of data. The code reaches its data
   through DS = SS = ES, so no segment value is ever written into the image and the header
   carries no relocations. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                                 /* "MZ" */
    SHORT(__file_size % 512)                      /* bytes in the last 512-byte page */
    SHORT((__file_size + 511) / 512)              /* pages, the last one counted whole */
    SHORT(0)                                      /* relocations */
    SHORT(__header_size / 16)                     /* header paragraphs */
    SHORT(__data_paragraphs_after_image)          /* the least memory past the image */
    SHORT(__data_paragraphs_after_image)          /* and no more than that */
    SHORT(__code_paragraphs)                      /* SS, from the start of the code */
    SHORT(__stack_top)                            /* SP */
    SHORT(0)                                      /* checksum, unused */
    SHORT(_start)                                 /* IP */
    SHORT(0)                                      /* CS, from the start of the code */
    SHORT(0x1C)                                   /* where relocations would be */
    SHORT(0)                                      /* overlay number */
    . = ALIGN(16);
  }
  __header_size = SIZEOF(.header);

  .text 0 : AT(__header_size) {
    KEEP(*(.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;

  .rodata 0 : AT(__header_size + SIZEOF(.text)) { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*) .init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_data_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame* .comment .note* .gnu.* .debug*) }

  __file_size = __header_size + SIZEOF(.text) + __image_data_end;
  /* The room kept for the stack above the BSS. The DOS tests measure the deepest use of the
     stack in every kind of run and hold it, with a margin, to this room. */
  __stack_kept = 0x8000;
  /* The stack grows down from the end of that room towards the BSS; the data segment ends
     there, so that DOS is asked for no more memory than the program uses. */
  __stack_top = MIN(0xFFFC, ALIGN(__bss_end, 16) + __stack_kept);
  __data_paragraphs_after_image = (__stack_top + 4 - __image_data_end + 15) / 16;
  ASSERT(SIZEOF(.text) <= 0x10000, "the code leaves its 64 KiB segment")
  ASSERT(__stack_top - __bss_end >= __stack_kept,
         "the program and its data leave too little room for the stack")
}
