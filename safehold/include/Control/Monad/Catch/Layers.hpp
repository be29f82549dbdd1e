// The standard layers over any context: IdentityT, ReaderT, StateT (strict
// and lazy), WriterT (strict and lazy), RWST (strict and lazy), MaybeT,
// ExceptT and ContT, with their run functions, lifting, the reader, state
// and writer operations, and their throw, catch and mask instances.
#pragma once

#include <Control/Monad/Catch/Layers/Operations.hpp>
