#pragma once
#include <cstddef>
#include <cstdint>

// One entry per fuzz target. Each returns 0; a broken invariant aborts.
namespace norvelin::fuzz {

int srtDecode(const uint8_t* data, size_t size);
int assDecode(const uint8_t* data, size_t size);
int groupJson(const uint8_t* data, size_t size);
int documentJson(const uint8_t* data, size_t size);
int lookJson(const uint8_t* data, size_t size);

} // namespace norvelin::fuzz
