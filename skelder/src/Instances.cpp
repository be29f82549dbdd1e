/*
 * Walk steps for four non-template types, which hand the parts to evaluate to inOrder, first to
 * last.
 */
#include <Control/Skelder/Instances/Types.hpp>

#include <variant>

namespace Control::Skelder {

void NFData<ExitCode>::step(detail::Walk &w, const ExitCode &x) {
  // A valueless variant ends at std::get, which throws std::bad_variant_access instead of passing
  // for success.
  if (const auto *failure = std::get_if<ExitFailure>(&x.alternative))
    detail::inOrder(w, failure->code);
  else
    (void)std::get<ExitSuccess>(x.alternative);
}

void NFData<Version>::step(detail::Walk &w, const Version &x) {
  detail::inOrder(w, x.versionBranch, x.versionTags);
}

void NFData<SrcLoc>::step(detail::Walk &w, const SrcLoc &x) {
  // Argument order decides here, not declaration order: if the start line fails, the names stay
  // unevaluated.
  detail::inOrder(w, x.srcLocStartLine, x.srcLocStartCol, x.srcLocEndLine, x.srcLocEndCol,
                  x.srcLocPackage, x.srcLocModule, x.srcLocFile);
}

void NFData<CallStack>::step(detail::Walk &w, const CallStack &x) {
  // A CallStack can contain itself, so its rest goes through the worklist and a long chain does
  // not deepen the C++ stack.
  if (const auto *push = std::get_if<PushCallStack>(&x.entry))
    detail::inOrder(w, push->function, push->location, push->rest);
  else if (const auto *frozen = std::get_if<FreezeCallStack>(&x.entry))
    detail::inOrder(w, frozen->frozen);
  else
    (void)std::get<EmptyCallStack>(x.entry);
}

} // namespace Control::Skelder
