#pragma once
// The envelope of the documents exchanged with the local PC-cafe service: a text filled up to
// whole 16-byte blocks with bytes 0x03, enciphered with CRijndael under the built-in key and
// chain value (the chain restarts with every message), written in base 64, and carried in a form
// field with URL escapes. The service reads and writes the same envelope.

#include <string>
#include <string_view>

// The enciphered text in base 64 (standard alphabet, "=" filler). A text whose length is a
// multiple of 16 gets no filler block: 32 bytes stay 32, 33 become 48. An empty text gives "".
std::string EncryptEnvelope(std::string_view text);

// Base 64 (every character outside the alphabet, "=" included, ignored) deciphered and cut at
// the first 0x03 byte. Empty when the bytes are not a positive multiple of 16.
std::string DecryptEnvelope(std::string_view base64);

// Letters, digits and "!%'()*-./:_~" stay; every other byte becomes "%" and two lower-case
// hexadecimal digits ("+" is %2b, "=" is %3d).
std::string EscapeFormValue(std::string_view text);

// "%" and two hexadecimal digits (either case) become that byte; anything else stays. A "%"
// without two hexadecimal digits ends the text there. At most 8192 bytes are produced.
std::string UnescapeFormValue(std::string_view text);
