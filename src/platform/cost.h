// What the firmware's own work costs the processor, in clocks of the 80C186 at 20 MHz (50 ns a
// clock), charged through CPU_Work by the primitives that do the work.
//
// Every figure is an estimate, made once here from the 80C186's published clock counts (zero
// wait states, no prefetch stalls) for the code a compiler of the platform makes of the C
// source: 32-bit adds and compares inline, 32-bit shifts and multiplies through the run-time
// library's helpers, far pointers loaded with LES, locals on the stack. The counts used:
//
//   OUT DX 7, IN DX 8, MOV reg,mem 9, MOV mem,reg 12, MOV reg,reg 2, MOV reg,imm 4,
//   ALU reg,mem 10, ALU mem,reg 17, ALU reg,reg 3, INC/DEC reg 3, LES 18, PUSH/POP 10,
//   CALL 15, RET 16, MUL r16 36, shift by CL 5 + n, REP MOVSW 8 + 8n, REP STOSW 6 + 9n,
//   Jcc 13 taken / 4 not taken, JMP 14.
//
// A cost depends only on what the firmware counts (glyphs, columns, bytes, bits), never on the
// host. Each one is a single named figure so that a measurement on the chip (timer 1 around the
// primitive, or a pin toggled for a scope) can replace it; take the estimates as good to about a
// factor of two, the compiler's output and the memory's wait states being unknown.
#pragma once

// ---- The doorway's own primitives

// A port access through the doorway: the port and the value loaded from the caller's variables
// (MOV DX,mem 9, MOV AL,mem 9), OUT or IN (7 or 8, of which the 4-clock bus cycle is the
// board's) and the glue of the intrinsic: about 30. Charged by the doorway, not by the bus.
#define COST_PORT_CALL 30

// ---- Memory

// A call of memset or memcpy: arguments pushed (3 x 10), CALL 15, the helper's set-up (segment
// loads, word count, odd byte) about 40, RET 16.
#define COST_MEMORY_CALL 100
// A byte filled by REP STOSW: 9 clocks a word.
#define COST_FILL_BYTE 5
// A byte copied by REP MOVSW: 8 clocks a word.
#define COST_COPY_BYTE 4

// ---- Formatted text (the run-time library's printf family)

// A call: the arguments and the va_list (about 60), the formatter's set-up of its output state
// and the stream or buffer (about 300), the return and the count (about 40); with the parsing of
// the conversions a format holds, about 800 in all.
#define COST_PRINTF_CALL 800
// A character produced: fetching the format character and comparing it with '%' (9 + 4 + 13),
// storing it and advancing the output (12 + 3), the bound check (10 + 4); a conversion's digits
// come from a division each (DIV 38 and its helper for 32-bit values), spread here over every
// character: about 120.
#define COST_PRINTF_CHAR 120

// ---- Drawing into the frame buffer

// GFX_Plot: x, y (32-bit) and the colour pushed (5 x 10), CALL 15 and the frame (12), the clip
// test (the far frame pointer against null, four 32-bit compares of two CMPs and two Jccs each,
// about 140), the byte's address ((y >> 3) by the shift helper about 60, times the stride MUL 36,
// plus x, about 130), the bit (1 << (y & 7), shift by CL about 20), the colour test and the OR or
// AND into the frame (about 40), the return (26) and the caller's stack (4): about 500.
#define COST_PLOT 500
// One step of a line between its plots: the 32-bit decision variable updated and tested, the
// coordinates stepped and compared with the end (about 60).
#define COST_LINE_STEP 60
// A call of a drawing function (GFX_Line, GFX_Rectangle's sides, GFX_Circle, GFX_PutImage's
// clipping): arguments, call and return, the clip rectangle read (about 200).
#define COST_SHAPE_CALL 200

// A character of text drawn: its glyph looked up (the font's first code and count, the far
// reference: about 100), the glyph's width read and the current position advanced (about 80), the
// loop (about 20): about 200; the glyph itself is an image put (COST_IMAGE_CALL and its columns).
#define COST_GLYPH 200
// A character of text measured (GFX_TextWidth): the lookup and the width added, about 130.
#define COST_TEXT_CHAR 130
// GFX_PutImage: its call (four arguments, far image pointer: about 90), the width and height read
// from the record (about 40), the four clamps of the visited range to the clip rectangle (32-bit
// compares, about 150) and the column loop's set-up (the row mask through the shift helper,
// about 120): about 400.
#define COST_IMAGE_CALL 400
// A column of a glyph visited: the loop's compare and jump, the mask and the zero test of the
// 32-bit column (about 60).
#define COST_COLUMN 60
// A band (8 rows) of a glyph's column gathered into the 32-bit column: b * w (MUL 36), the byte
// loaded (9 + EA), the 32-bit shift by 8 * b through the run-time library's shift helper (its
// call about 50, and a loop of SHL, RCL and LOOP, about 19 clocks a bit) and the OR (6): about
// 200.
#define COST_COLUMN_BAND 200
// A column that holds ink: shifted to its row by the shift helper (its call and 19 clocks a bit
// of the row, about 280 for a line of the glass's middle), then exclusive-ored into the glass's
// four bands, each band the 32-bit value shifted down by 8 * b (the helper again, or a byte taken
// where the compiler sees it, about 180 on average), its address (about 30) and XOR mem,reg
// (17 + EA): about 1200.
#define COST_INKED_COLUMN 1200
// A pixel of an image put pixel by pixel (a mode other than exclusive-or): its bit fetched
// (the index, a shift by CL) and the mode's switch (about 80); its plot costs COST_PLOT.
#define COST_IMAGE_PIXEL 80

// GFX_Bar: the call, the test against the clip and four clamps of 32-bit corners (about 400).
#define COST_BAR_CALL 400
// A band of a bar: the row mask (a shift by CL of the run's height), the row's pointer (about 100).
#define COST_BAR_BAND 100
// A byte of a bar: the pattern's byte (c & 7 and the load, about 20), ANDed with the mask (3),
// the fill colour tested (10 + 4) and the byte ORed or ANDed in (17 + EA), the loop (3 + 4 + 13):
// about 80.
#define COST_BAR_BYTE 80

// ---- The LCD's controllers (two SED1520, written byte by byte)

// LCD_Update's set-up of a page: the band's address (page * 122, MUL 36 and the add), the
// command values and the loop's count (about 80); its four command writes are port calls.
#define COST_LCD_PAGE 80
// A byte of display RAM sent: loaded from the frame buffer (9 + EA), the index for the right
// half (half + j), the count and the loop's jump shared between the two halves (about 25 a
// byte); its write is a port call.
#define COST_LCD_BYTE 25

// ---- The VS1001's serial control interface, clocked by hand on the PIO pins

// One line set or read (SetLine, ReadLine): the call (15 + 16), the data port chosen by the bit
// number, the mask (1 << (bit & 15), shift by CL about 20), the OR or AND of the value read
// (about 30): about 80; its IN and OUT are port calls.
#define COST_SCI_LINE 80
// A bit shifted out or in: the bit taken from the word (shift by CL 5 + n, AND, compare, about
// 25) and the loop (3 + 4 + 13): about 45.
#define COST_SCI_BIT 45

// ---- The run-time library's heap

// A block allocated or freed (malloc, free, realloc, farmalloc): the call (about 60), the walk of
// the free list to a block that fits and its split or merge (some 10 blocks at about 30 each):
// about 400.
#define COST_HEAP_CALL 400

// ---- Parsing text and data

// A byte examined by a parser's loop: loaded (LODSB 10), compared with one or two characters
// (4 + 4 and the Jcc not taken, 4), the loop (INC 3, CMP 4, Jcc 13): about 40.
#define COST_PARSE_BYTE 40
// A line read (fgets, or the settings' own reader of getc): the call and the stream's state
// (about 150); its bytes cost COST_PARSE_BYTE each (the library's loop copies and tests each).
#define COST_LINE_CALL 150
// A string function (strcmp, strncmp, strchr, strlen, strdup's copy): the call with two far
// pointers (about 60); its bytes cost COST_STRING_BYTE each.
#define COST_STRING_CALL 60
// A byte of a string function: a compare loop of LODSB and SCASB with its Jcc (about 20), or
// REPNE SCASB (9): about 15.
#define COST_STRING_BYTE 15
// A Xing, Info or VBRI header's counts judged (VBR_ReadHeader, besides the bytes it reads and the
// frame header's COST_MPEG_HEADER): two 4-byte tags compared (memcmp's call and bytes, about
// 250), the counts gathered (three shifts through the helper each, about 400 a count), the
// playing time and the average bit rate by 64-bit multiplies and a divide through the run-time
// library's helpers (about 400 each, five): about 3000.
#define COST_VBR_HEADER 3000
// An MPEG audio frame header checked and taken apart (MPEG_IsValid and MPEG_Parse): eight fields
// taken by 32-bit shifts (the shift helper, about 120 each), two tables indexed (MUL 36 and the
// loads), the frame length by the 32-bit multiply and divide helpers (about 500): about 1600.
#define COST_MPEG_HEADER 1600
// A font's glyph record found while the font loads: its width and height (four byte loads and
// two shifts), its size (MUL 36 and the 32-bit compare with the bytes read), the far reference
// stored: about 250.
#define COST_FONT_RECORD 250
// An ID3v2 frame header taken apart: its ten bytes gathered (their bytes cost COST_PARSE_BYTE
// each), the identifier checked (four compares and branches), the size assembled from four bytes
// (shifts through the helper, about 100), the flags tested and two names compared (about 200):
// about 400.
#define COST_ID3V2_FRAME 400

// ---- The infrared decoders

// A time stamp of the capture taken from the channel's buffer (two byte loads, the shift, the OR,
// the store and the loop): about 50.
#define COST_IR_STAMP 50
// A duration worked out from two stamps: the subtraction, DIV r16 by the counts a microsecond
// (38), the glitch test and the store (about 90).
#define COST_IR_DURATION 90
// A decoder tried on a frame: its call through the table (CALL mem 19, RET 16), the header's two
// durations compared (IR_Distance twice, about 120), the result (about 100): about 250.
#define COST_IR_DECODER 250
// A bit of a frame decoded: its mark and space against their lengths (IR_Distance two or three
// times, a call and an absolute difference each, about 150), the bit put into the 32-bit code
// ((uint32_t)1 << i through the shift helper, 19 clocks a bit of i: about 300 on average):
// about 450.
#define COST_IR_BIT 450
// A learnt key's code compared with the code decoded (two 16-bit compares and the loop): about 40.
#define COST_IR_KEY 40
