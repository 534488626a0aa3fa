// Symbol export for the shared library. Everything is hidden by default; the
// classes and functions the host calls are marked ULV_API.
#pragma once

#define ULV_API __attribute__((visibility("default")))
#define ULV_LOCAL __attribute__((visibility("hidden")))
