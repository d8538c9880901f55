// Script scanner: cuts the converted program text into tokens for the
// grammar (keywords, names, numbers, strings, operators and separators) and
// owns what belongs to the lexical level: line-number labels, comments,
// documentation lines, the one-line if's end at the line end, and the import
// of libraries with the stack of input levels. The scanner itself is
// generated from scanner.l; its buffers live only while a program is parsed.
#pragma once

// One-line if statements still waiting for their line end (set by the grammar).
extern int qxShortIfCount;

// Before a run: every buffer, level and counter back to the start.
void ResetScanner();
// The main program's input level, on the program text (the parse's start).
void StartScanner();
// Releases the scanner's buffers; the grammar calls it when a parse ends.
void ReleaseScanner();

// The token the scanner returned last, as the grammar's error report shows it.
const char* ScannerTokenText();
int ScannerTokenLength();

// The grammar's error report: message, " at ", then "end of line" or the token
// in double quotes (cut at its first non-printable character, shown in hex).
void ReportSyntaxError(const char* message);

// After an import statement and at the end of a library: the library of the
// current input level becomes the one being compiled.
void SwitchToCurrentLibrary();

int yylex();
