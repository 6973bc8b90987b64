#pragma once

// TRY_READ(name, expr): declares `name` as the value of an H264Result
// expression, or returns its error from the enclosing function.

#define TRY_READ(name, expr)                                             \
    auto name##_result = (expr);                                         \
    if (!name##_result) return ::slx::h264::fail(name##_result.error()); \
    auto name = *name##_result

// TRY(expr): returns the error of an H264Result<void> expression.
#define TRY(expr)                                                                                   \
    do {                                                                                            \
        if (auto try_result_ = (expr); !try_result_) return ::slx::h264::fail(try_result_.error()); \
    } while (0)
