#pragma once

#include "Error.h"

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

// What a task gave: its value, or the error it raised.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::optional<Error> error;
};

template<>
struct Outcome<void>
{
    std::optional<Error> error;
};

// Awaits the task and gives its value or its error, never raising. A co_await
// cannot sit in a catch block, so code that awaits again after a failure (or
// checks its screen is still there first) writes
//     const Outcome<User> saved = co_await attempt(ApiService::updateUserProfile(email, name));
//     if (!self) co_return;
//     if (saved.error) …
template<typename T>
QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> task)
{
    try {
        co_return Outcome<T>{co_await std::move(task), std::nullopt};
    } catch (...) {
        co_return Outcome<T>{std::nullopt, toError(std::current_exception())};
    }
}

inline QCoro::Task<Outcome<void>> attempt(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Outcome<void>{toError(std::current_exception())};
    }
    co_return Outcome<void>{};
}

// Runs the event loop until the task has finished and gives its result
// (or rethrows its error). For start-up and tests only; never inside a screen.
// QCoro 0.8's QCoro::waitFor() does not pass a task's error on; from QCoro
// 0.10 it rethrows it, and then awaitBlocking() can go in its favour.
// attempt() above does not block and stays.
template<typename T>
T awaitBlocking(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void awaitBlocking(QCoro::Task<> task)
{
    auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    awaitBlocking(wrapped(std::move(task)));
}
