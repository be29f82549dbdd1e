// Throwing, catching and masking over computation contexts, and the
// acquire-use-release combinators.
//
// The interfaces (MonadThrow, MonadCatch, MonadMask), ExitCase, Handler and
// the call-site record are in Catch/Class.hpp; sequencing, defer and
// tailRecM in Catch/Context.hpp; the base contexts in Catch/IO.hpp (IO, ST),
// Catch/STM.hpp, Catch/Identity.hpp, Catch/Values.hpp (Maybe, List,
// EitherEx) and Catch/Compile.hpp; the layers in Catch/Layers.hpp
// (Catch/Layers/*.hpp); the derived combinators in Catch/Combinators.hpp;
// MonadFix in Catch/Fix.hpp; Foldable and Traversable in Catch/Foldable.hpp.
// Everything lives in namespace Control::Monad::Catch. The pure exception
// context CatchT is a module of its own, <Control/Monad/Catch/Pure.hpp>.
#pragma once

#include <Control/Monad/Catch/CallStack.hpp>
#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Combinators.hpp>
#include <Control/Monad/Catch/Compile.hpp>
#include <Control/Monad/Catch/Context.hpp>
#include <Control/Monad/Catch/Either.hpp>
#include <Control/Monad/Catch/ExitCase.hpp>
#include <Control/Monad/Catch/Fix.hpp>
#include <Control/Monad/Catch/Foldable.hpp>
#include <Control/Monad/Catch/IO.hpp>
#include <Control/Monad/Catch/Identity.hpp>
#include <Control/Monad/Catch/Layers.hpp>
#include <Control/Monad/Catch/STM.hpp>
#include <Control/Monad/Catch/Values.hpp>
