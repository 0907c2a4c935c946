// The failure a payment-gateway call raises for an answer with `success` false: the text to show
// (already localised) and the answer's error code as received, which may be empty.
#pragma once

#include <string>

#include "engine/core/errors.h"

namespace zelvo {

class PaymentError : public Error {
public:
    PaymentError(std::string message, std::string code) : Error(std::move(message)), code_(std::move(code)) {}
    std::string typeName() const override { return "PaymentError"; }
    // What a screen shows: the message itself.
    std::string textForm() const override { return message(); }
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

}  // namespace zelvo
