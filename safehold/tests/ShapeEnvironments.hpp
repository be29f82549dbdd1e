// Environment types of the stack-shape tests: distinct types, so that each
// reader layer of a stack answers for its own.
#pragma once

namespace ShapeEnvironments {

struct E1 {
  int v;
};
struct E2 {
  int v;
};
struct E3 {
  int v;
};
struct E4 {
  int v;
};
struct E5 {
  int v;
};

} // namespace ShapeEnvironments
