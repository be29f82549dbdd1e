/*
 * Reports a failed lookup of a context layer by type, and saves and puts back the values of a
 * context's state layers.
 */
#include <System/Console/Pelorin/Monads.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace System::Console::Pelorin::Monads {

namespace detail {

void noLayer(const char *operation, const std::type_info &t) {
  int status = 0;
  // The demangled name is allocated with malloc, so it is copied into the message and freed before
  // the throw.
  char *name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string message = std::string(operation) + ": no layer of the context holds " +
                        (status == 0 && name ? name : t.name());
  std::free(name);
  throw Kiln::ErrorCall(std::move(message));
}

} // namespace detail

StateSnapshot::StateSnapshot(Ctx c) {
  // Layers of other kinds are passed over. The layers are kept by pointer, so they must outlive
  // the snapshot.
  for (const detail::Layer *l = c.top_; l; l = l->below)
    if (l->kind == detail::Layer::Kind::State)
      saved_.emplace_back(l, l->snapshot(l->value));
}

void StateSnapshot::restore() const {
  for (const auto &[layer, value] : saved_)
    layer->restore(layer->value, value.get());
}

} // namespace System::Console::Pelorin::Monads
