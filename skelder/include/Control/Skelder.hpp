// Deep evaluation: evaluating a value together with everything reachable
// through its fields, as far as the instance of its type says.
//
// Interfaces (Walk.hpp, Class.hpp): NFData<T> (rnf), NFData1<F> (Whole,
// liftRnf), NFData2<P> (Whole, liftRnf2), where F and P are constructor tags
// (Con.hpp). Operations (Class.hpp): rnf, liftRnf, liftRnf2, skelder,
// applyNF ($!!), fmapNF (<$!!>, over the contexts of Monad<M>: std::optional
// and Kiln::Lazy), force, rwhnf, rnf1, rnf2. The generic default
// (Generic.hpp): GNFData (grnf), RnfArgs (RnfArgs0, RnfArgs1), Zero, One,
// the shapes, the descriptions Generic / Generic1 and the macros
// SKELDER_GENERIC and SKELDER_GENERIC_SUM.
//
// Evaluating to the outermost constructor forces a Kiln::Lazy (a Kiln::LazyList
// forces its first cell); every other C++ value is already evaluated there.
// A failure met on the way passes out unchanged and ends the evaluation:
// what was evaluated before stays evaluated, the rest is not touched. A
// thunk that forces itself raises the runtime's "<<loop>>" error. Deep
// evaluation runs on a worklist of its own, so neither long lists nor deeply
// nested values deepen the stack (a caller's own rnf or element function
// runs on the stack as the caller wrote it).
//
// The instances, by the platform type each stands for (F a / P a b: the
// NFData1 and NFData2 tables exist as well):
//
//   Outermost constructor only
//   Int, Int8..Int64, Word, Word8..Word64, Float, Double, Char, Bool, and the
//     foreign C types CChar..CDouble      every arithmetic type (char32_t is Char)
//   Ordering                              std::strong_ordering, weak_, partial_
//   (), the unit type                     Kiln::Unit, std::monostate
//   All, Any                              All, Any (Types.hpp)
//   MaskingState, ThreadId                Kiln::MaskingState, Kiln::ThreadId (and
//                                         every enumeration)
//   CFile, CFpos, CJmpBuf                 std::FILE, std::fpos_t, std::jmp_buf
//   functions a -> b                      std::function<S>
//   Ptr a, FunPtr a                       T* (NFData1: PtrCon)
//   IORef a, MVar a                       Kiln::IORef<T>, Kiln::MVar<T>
//   Proxy a                               Proxy<A> (Types.hpp)
//   TypeRep a, SomeTypeRep                std::type_info, std::type_index: complete
//                                         once they exist, so outermost only
//   [Char] as text                        std::basic_string: its characters are values
//   Complex a                             std::complex<T>: floating-point parts only
//
//   Pass-through wrappers (Types.hpp)
//   Identity, Down, Dual, Sum, Product, Min, Max, WrappedMonoid, First, Last
//     (the forms wrapping a value)        templates of the same names
//   Const a b                             Const<A, B> (NFData2: Con<Const>)
//   Compose f g a                         Compose<F, G, A>
//
//   Structural
//   lists                                 Kiln::List<A>, Kiln::LazyList<A>, std::vector<A>
//   ZipList a, NonEmpty a                 ZipList<A> (a lazy list), NonEmpty<A>
//   Maybe a                               std::optional<A>
//   First a, Last a (optional forms)      OptionalFirst<A>, OptionalLast<A>
//   Either a b                            std::variant<A, B> (every variant: its
//                                         present alternative; the last one or two
//                                         alternatives are the parameters)
//   pairs, tuples of 3 to 9, Solo         std::pair, std::tuple of any size
//                                         (std::tuple<A> is Solo)
//   Arg a b, Ratio a, Array i e           Arg<A, B>, Ratio<A>, Array<I, E>
//   functor Sum f g a, Product f g a      FunctorSum<F, G, A>, FunctorProduct<F, G, A>
//   ExitCode, Version, SrcLoc, CallStack  the types of these names (Types.hpp), their
//                                         fields lazy where a program may leave them so
//   the runtime's thunk                   Kiln::Lazy<A>: forced, then its value
//
//   Special
//   Void                                  Void (Types.hpp): no value exists
//
//   Without a counterpart here
//   Integer, Natural                      the big numbers belong to numerus, which
//                                         this library does not link
//   Fixed a                               C++ has no fixed-point number type
//   Unique, Fingerprint, StableName a     no such runtime service
//   ByteArray, MutableByteArray s, STRef s a
//                                         no raw heap arrays nor state threads in the
//                                         runtime
//   a :~: b, a :~~: b                     type equality is not a value in C++
//   TyCon, Module                         C++ has no run-time representation of
//                                         templates or modules
#pragma once

#include <Control/Skelder/Class.hpp>
#include <Control/Skelder/Con.hpp>
#include <Control/Skelder/Generic.hpp>
#include <Control/Skelder/Instances/Std.hpp>
#include <Control/Skelder/Instances/Types.hpp>
#include <Control/Skelder/Types.hpp>
#include <Control/Skelder/Walk.hpp>
