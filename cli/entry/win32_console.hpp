#pragma once

namespace kerno::cli {

// Makes a Windows console show the uploader's UTF-8 texts (Cyrillic file names, the progress
// bar) and take the escape sequences of the several-port lines. Output that is not a console,
// or a console without escape-sequence processing, is left as it is. The console's output code
// page is put back when the program exits.
void PrepareConsole();

}  // namespace kerno::cli
