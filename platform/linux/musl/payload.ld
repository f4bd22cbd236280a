/* Linked into the static unseal: the payload area's section in a loadable
   segment of its own, after the BSS, last in the file. seal can then end
   that segment's file part and its memory both right after the image, so
   the program's memory holds the image and no room besides, and a file cut
   short fails no page that the loader would clear. */
SECTIONS
{
  /* Where the file part of the data ends, on the next page: no padding in the file. */
  . = ALIGN(CONSTANT (MAXPAGESIZE)) + (ALIGN(_edata, 32) & (CONSTANT (MAXPAGESIZE) - 1));
  .payload : { KEEP (*(.payload)) }
}
INSERT AFTER .bss;
