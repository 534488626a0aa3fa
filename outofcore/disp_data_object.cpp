/*
 * Moves the 16 bytes after a record head between image and fields, in the same order both ways,
 * and classifies a face's first triangle by its coinciding corners.
 */
#include "outofcore/disp_data_object.h"

namespace ulv {

bool UlvDispDataObjectBase::Load(UlvByteReader& image) {
  if (!image.Has(s_iImageSize)) return false;
  image.Read(&color.flags);
  image.Read(&color.rgba);
  image.Read(&id);
  image.Read(&reserved);
  return true;
}

bool UlvDispDataObjectBase::Store(UlvByteWriter& image) const {
  if (!image.Has(s_iImageSize)) return false;
  image.Write(color.flags);
  image.Write(color.rgba);
  image.Write(id);
  image.Write(reserved);
  return true;
}

uint32_t UlvGetShapeFlags(const std::vector<uint32_t>& indices) {
  if (indices.size() < 3) return 0;
  const uint32_t a = indices[0], b = indices[1], c = indices[2];
  // Must precede the pair test, which 4, 4, 4 would also pass.
  if (a == b && b == c) return UlvFaceDispPolygon::s_iAllCornersEqual;
  if (a == b || b == c || a == c) return UlvFaceDispPolygon::s_iTwoCornersEqual;
  return 0;
}

}  // namespace ulv
