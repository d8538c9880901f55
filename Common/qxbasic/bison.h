// Script grammar: parses the program text the scanner delivers and compiles
// it into the command list, with the compile-time checks (unclosed blocks,
// break and continue outside loops, local and static outside subroutines,
// nesting of subroutines, matching for and next). The parser is generated
// from bison.y; its stacks are tracked blocks, so a run aborted while parsing
// leaves nothing behind once the host frees the tracker.
#pragma once

// Parses the whole program text set with SetScannerText, adding commands to
// the command list; the interpreter state must be compiling. Returns 0 when
// the whole program was read, 1 when the parse stopped on an error (already
// reported), 2 on "parser stack overflow".
int ParseProgram();
