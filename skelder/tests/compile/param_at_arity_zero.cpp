// A parameter field in a description of arity zero has no meaning there.
#include <Control/Skelder.hpp>

struct Holder {
  int value;
};
template <> struct Control::Skelder::Generic<Holder> {
  static auto from(const Holder &h) {
    return Control::Skelder::datatype(
        Control::Skelder::constructor(Control::Skelder::param(h.value)));
  }
};
template <> struct Control::Skelder::NFData<Holder> : Control::Skelder::NFDataGeneric<Holder> {};

int main() {
  Control::Skelder::rnf(Holder{1});
  return 0;
}
