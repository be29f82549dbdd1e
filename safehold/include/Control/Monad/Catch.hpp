// Throwing, catching and masking over computation contexts, and the
// acquire-use-release combinators.
//
// The interfaces (MonadThrow, MonadCatch, MonadMask), ExitCase, Handler and
// the call-site record are in Catch/Class.hpp; the base contexts in
// Catch/IO.hpp (IO, ST), Catch/STM.hpp, Catch/Values.hpp (Maybe, List, EitherEx) and
// Catch/Compile.hpp; the layers in Catch/Layers.hpp (Catch/Layers/*.hpp); the derived combinators
// in Catch/Combinators.hpp. Everything lives in namespace
// Control::Monad::Catch.
#pragma once

#include <Control/Monad/Catch/CallStack.hpp>
#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Combinators.hpp>
#include <Control/Monad/Catch/Compile.hpp>
#include <Control/Monad/Catch/Context.hpp>
#include <Control/Monad/Catch/Either.hpp>
#include <Control/Monad/Catch/ExitCase.hpp>
#include <Control/Monad/Catch/IO.hpp>
#include <Control/Monad/Catch/Layers.hpp>
#include <Control/Monad/Catch/STM.hpp>
#include <Control/Monad/Catch/Values.hpp>
