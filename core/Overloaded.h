#pragma once
// One visitor out of several lambdas, for std::visit: each alternative of the
// variant goes to the lambda that takes it, and a missing one fails to build.

template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;
