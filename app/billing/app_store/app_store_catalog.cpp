/*
 * Turns the raw product tables into two maps once, in the constructor, and answers later queries
 * from those maps with copies. Every balance amount goes through one parser and one formatter, so
 * "500" and "500.00" end up as the same text. The queries rely on that: sorting parses the stored
 * text again, and the default product is found by comparing text.
 */
#include "app/billing/app_store/app_store_catalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/text.h"

namespace zelvo {
namespace {

// The whole trimmed text as a finite decimal number.
std::optional<double> numberOf(const std::string& text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // from_chars stops at the first character it cannot use without reporting an error, so the end
    // check is what rejects "12abc". It also reads "inf" and "nan", which the finite check turns
    // away.
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> appStoreBalanceAmount(const std::string& text) {
    const auto value = numberOf(text);
    if (!value || *value <= 0) return std::nullopt;
    char buffer[64];
    // 500.0 gives "500" and 499.5 gives "499.50".
    if (*value == std::floor(*value) && *value < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0f", *value);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f", *value);
    }
    return std::string(buffer);
}

AppStoreProductCatalog::AppStoreProductCatalog(const AppStoreProductTables& tables) {
    for (const auto& [planId, productId] : tables.planProducts)
        if (!planId.empty() && !productId.empty()) planProducts_[planId] = productId;
    for (const auto& [first, second] : tables.balanceProducts) {
        if (first.empty() || second.empty()) continue;
        const bool firstIsNumber = numberOf(first).has_value();
        // When both sides read as numbers, or neither does, the row cannot tell which side is the
        // amount, so it is skipped.
        if (firstIsNumber == numberOf(second).has_value()) continue;
        const std::string& amountText = firstIsNumber ? first : second;
        const std::string productId(trim(firstIsNumber ? second : first));
        const auto amount = appStoreBalanceAmount(amountText);
        if (!amount || productId.empty()) continue;
        // Keyed by product id: a later row for the same product replaces the earlier one.
        balanceProducts_[productId] = {productId, *amount};
    }
}

std::optional<std::string> AppStoreProductCatalog::planProductId(const std::string& planId) const {
    const auto found = planProducts_.find(std::string(trim(planId)));
    if (found == planProducts_.end()) return std::nullopt;
    const std::string productId(trim(found->second));
    if (productId.empty()) return std::nullopt;
    return productId;
}

std::vector<AppStoreBalanceProduct> AppStoreProductCatalog::balanceProducts() const {
    std::vector<AppStoreBalanceProduct> products;
    for (const auto& [id, product] : balanceProducts_) products.push_back(product);
    // Compares numbers, since as text "1000" would come before "500". Equal amounts keep the map's
    // order by product id.
    std::stable_sort(products.begin(), products.end(), [](const auto& a, const auto& b) {
        return numberOf(a.amount).value_or(0) < numberOf(b.amount).value_or(0);
    });
    return products;
}

std::optional<AppStoreBalanceProduct> AppStoreProductCatalog::defaultBalanceProduct() const {
    const auto products = balanceProducts();
    if (products.empty()) return std::nullopt;
    for (const auto& product : products)
        if (product.amount == "500") return product;
    return products.front();
}

}  // namespace zelvo
