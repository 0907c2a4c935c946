/*
 * Sorts a purchase's failure by its gRPC status: true makes PurchaseGuard keep the idempotency key
 * for the next try, false lets it drop the key.
 */
#include "app/billing/purchases/purchase_guard.h"

namespace zelvo {

bool purchaseOutcomeUnknown(const std::exception_ptr& failure) {
    const auto* grpc = errorAs<GrpcError>(failure);
    if (!grpc) return true;
    switch (grpc->code()) {
        case 1:   // cancelled
        case 2:   // unknown
        case 4:   // deadline exceeded
        case 10:  // aborted
        case 13:  // internal
        case 14:  // unavailable
            return true;
        default:
            return false;
    }
}

}  // namespace zelvo
