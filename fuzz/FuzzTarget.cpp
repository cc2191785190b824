// libFuzzer driver: NORVELIN_FUZZ_ENTRY names the entry of FuzzEntries.h this binary fuzzes.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return norvelin::fuzz::NORVELIN_FUZZ_ENTRY(data, size);
}
