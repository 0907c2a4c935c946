// Payment failures and their texts. A payment-gateway call whose answer comes back with `success`
// false throws PaymentError, whose text form is the sentence to show; the payment table adds the
// billing codes (insufficient funds, promo codes, providers, cards, plans) to the shared error texts,
// with "Could not process the payment. Try again." as the fallback.
//
//   if (!answer.success()) throw PaymentError::forResponse(answer.errorcode(), answer.message());
//   ...
//   catch (...) { notice = paymentErrorTextFor(std::current_exception()); }
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "app/api/errors/error_texts.h"
#include "engine/core/errors.h"

namespace zelvo {

// An answer of the payment gateway with `success` false. The message is the localised text to show;
// the code is the answer's errorCode as received (it may be empty).
class PaymentError : public Error {
public:
    PaymentError(std::string message, std::string code) : Error(std::move(message)), code_(std::move(code)) {}

    // The error for an answer's errorCode and message: paymentErrorMessage of the two as its message
    // (in the current language unless another texts object is given) and the errorCode as its code.
    static PaymentError forResponse(std::string_view errorCode, std::string_view message,
                                    const AppLocalizations& texts = currentAppLocalizations());

    std::string typeName() const override { return "PaymentError"; }
    std::string textForm() const override { return message(); }
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// "Could not process the payment. Try again." in the texts object's language.
QString paymentFallbackText(const AppLocalizations& texts);

// The common table, then the payment table; exact, case-sensitive codes.
std::optional<QString> paymentErrorTextForCode(const AppLocalizations& texts, std::string_view code);

// describeError with the payment table and fallback, in the given or the current language. A
// PaymentError gives its message unchanged.
QString paymentErrorTextFor(const Failure& failure, const AppLocalizations& texts);
QString paymentErrorTextFor(const Failure& failure);

// describeResponseError of an answer's errorCode and message with the payment table and fallback, in
// the given or the current language.
QString paymentErrorMessage(std::string_view errorCode, std::string_view message, const AppLocalizations& texts);
QString paymentErrorMessage(std::string_view errorCode, std::string_view message);

}  // namespace zelvo
