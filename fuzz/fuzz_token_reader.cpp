// Runs the token reader's BtStrRead* and BtStrExpect* functions over arbitrary text, in
// an order the input's first bytes choose. Each reader consumes from the front or
// nothing, so the text never grows and the loop ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/linked_list.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/token_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    BtGlobalMessages.clear();
    // Only the first byte sets the round budget: its value modulo 16 plus one, so 1 to 16; a first
    // byte of 37 gives 5 + 1 = 6.
    const size_t ops = data[0] % 16 + 1;
    const uint8_t* choice = data + 1;
    // The next bytes, up to ops of them, choose the readers; with 4 bytes in all and ops 6, only 3
    // remain, so choices is 3 and no text is left.
    const size_t choices = size - 1 < ops ? size - 1 : ops;
    // The text to read is whatever follows the choice bytes: 10 bytes with ops 6 leave 10 - 1 - 6
    // = 3 bytes.
    const std::string text(reinterpret_cast<const char*>(data + 1 + choices), size - 1 - choices);
    BtStr input(text.c_str(), static_cast<int>(text.size()));
    BtMessageList list;
    // There are at most 4 * ops rounds, so no more than 64, and the loop stops early once the
    // readers have used up all the text.
    for (size_t round = 0; round < 4 * ops && input.length() > 0; ++round) {
        const int before = input.length();
        // Choice bytes are reused in turn: with 3 of them, rounds 0 to 5 use bytes 0, 1, 2, 0, 1,
        // 2, each taken modulo 16.
        const int op = choices ? choice[round % choices] % 16 : static_cast<int>(round % 16);
        switch (op) {
            case 0: {
                double d;
                BtStrReadDouble(input, &d, true, list);
                break;
            }
            case 1: {
                float f;
                BtStrReadFloat(input, &f, list);
                break;
            }
            case 2: {
                BtPoint p;
                BtStrReadPoint(input, &p, list);
                break;
            }
            case 3: {
                long l;
                BtStrReadLong(input, &l, list);
                break;
            }
            case 4: {
                int i;
                BtStrReadInt(input, &i, list);
                break;
            }
            case 5: {
                unsigned long u;
                BtStrReadUnsigned(input, &u);
                break;
            }
            case 6: {
                bool b;
                BtStrReadBool(input, b);
                break;
            }
            case 7: {
                BtStr id = BtStrReadIdentifier(input, list);
                (void)id;
                break;
            }
            case 8: {
                int c;
                BtStrReadColor(input, &c);
                break;
            }
            case 9: {
                int r;
                BtStrReadTimecodeRate(input, &r, list);
                break;
            }
            case 10: {
                BtStr q;
                BtStrReadQuoted(input, '"', q, list);
                break;
            }
            case 11: {
                BtStr q;
                BtStrReadSingleQuoted(input, q);
                break;
            }
            case 12: {
                BtStr t;
                BtStrReadToken(input, " ,;", t, list);
                break;
            }
            case 13: {
                BtStr t;
                BtStrReadUpToChar(input, ':', t);
                break;
            }
            case 14:
                BtStrExpectWord(input, "BODY", list);
                break;
            // Op 15 only calls two query functions and discards their results.
            default:
                (void)BtStrIsOptionWord(input);
                (void)BtStrIdentifierLength(input);
                break;
        }
        if (input.length() > before) __builtin_trap();  // a reader never adds text
        // Messages are cleared each round so that neither list grows over the run.
        list.clear();
        BtGlobalMessages.clear();
    }
    return 0;
}
