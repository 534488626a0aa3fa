/*
 * Defines the constructor and destructor of the polygon-element block out of line.
 */
#include "outofcore/poly_elem_data.h"

namespace ulv {

UlvPolyElemData::UlvPolyElemData(uint32_t key, bool counted) : UlvDisplayBlock(key, counted) {}

UlvPolyElemData::~UlvPolyElemData() = default;

}  // namespace ulv
