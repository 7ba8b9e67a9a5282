#include "server/treedb/rules.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <variant>

#include "server/treedb/value_tree.h"

namespace treedb {

// Values expressions compute with; a Ref is a location (root/data and their children).
struct RefValue {
    Path path;
};
using RuleValue = std::variant<std::monostate, bool, double, std::string, RefValue, RuleAuth>;

struct Rules::Expr {
    enum class Op {
        Literal,
        Auth,
        AuthUid,
        Var,
        Now,
        Root,
        Data,
        Child,
        Val,
        Exists,
        HasChild,
        Not,
        And,
        Or,
        Cmp
    };
    Op op = Op::Literal;
    std::string text;  // var name, comparison operator
    RuleValue literal;
    std::vector<std::shared_ptr<Expr>> args;
};

struct Rules::Node {
    std::shared_ptr<Expr> read, write;
    std::map<std::string, std::shared_ptr<Node>> children;
    std::string wildcard;  // "$name" or ""
    std::shared_ptr<Node> wildcardNode;
};

namespace {
using Expr = Rules::Expr;
using ExprPtr = std::shared_ptr<Expr>;

class Parser {
  public:
    Parser(std::string_view s, bool* usesData) : s_(s), usesData_(usesData) {}

    ExprPtr parse(std::string* error) {
        auto e = orExpr();
        skip();
        if (!e || pos_ != s_.size()) {
            if (error)
                *error = error_.empty() ? "unexpected text at " + std::to_string(pos_) : error_;
            return nullptr;
        }
        return e;
    }

  private:
    void skip() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    bool eat(std::string_view tok) {
        skip();
        if (s_.substr(pos_, tok.size()) != tok) return false;
        // Words must end at a word boundary.
        if (std::isalpha(static_cast<unsigned char>(tok.back())) && pos_ + tok.size() < s_.size() &&
            (std::isalnum(static_cast<unsigned char>(s_[pos_ + tok.size()])) ||
             s_[pos_ + tok.size()] == '_'))
            return false;
        pos_ += tok.size();
        return true;
    }
    ExprPtr fail(std::string why) {
        if (error_.empty()) error_ = why + " at " + std::to_string(pos_);
        return nullptr;
    }
    ExprPtr make(Expr::Op op, std::vector<ExprPtr> args = {}, std::string text = {}) {
        auto e = std::make_shared<Expr>();
        e->op = op;
        e->args = std::move(args);
        e->text = std::move(text);
        return e;
    }
    ExprPtr orExpr() {
        auto l = andExpr();
        while (l && eat("||")) {
            auto r = andExpr();
            if (!r) return nullptr;
            l = make(Expr::Op::Or, {l, r});
        }
        return l;
    }
    ExprPtr andExpr() {
        auto l = unary();
        while (l && eat("&&")) {
            auto r = unary();
            if (!r) return nullptr;
            l = make(Expr::Op::And, {l, r});
        }
        return l;
    }
    ExprPtr unary() {
        skip();
        if (s_.substr(pos_, 2) != "!=" && eat("!")) {
            auto e = unary();
            return e ? make(Expr::Op::Not, {e}) : nullptr;
        }
        return comparison();
    }
    ExprPtr comparison() {
        auto l = postfix();
        if (!l) return nullptr;
        for (const char* op : {"===", "!==", "==", "!=", "<=", ">=", "<", ">"}) {
            if (eat(op)) {
                auto r = postfix();
                if (!r) return nullptr;
                std::string o = op;
                if (o == "===") o = "==";
                if (o == "!==") o = "!=";
                return make(Expr::Op::Cmp, {l, r}, o);
            }
        }
        return l;
    }
    ExprPtr postfix() {
        auto e = primary();
        while (e && eat(".")) {
            if (eat("child")) {
                if (!eat("(")) return fail("expected (");
                auto arg = orExpr();
                if (!arg || !eat(")")) return fail("expected )");
                e = make(Expr::Op::Child, {e, arg});
            } else if (eat("hasChild")) {
                if (!eat("(")) return fail("expected (");
                auto arg = orExpr();
                if (!arg || !eat(")")) return fail("expected )");
                e = make(Expr::Op::HasChild, {e, arg});
            } else if (eat("val")) {
                if (!eat("(") || !eat(")")) return fail("expected ()");
                e = make(Expr::Op::Val, {e});
            } else if (eat("exists")) {
                if (!eat("(") || !eat(")")) return fail("expected ()");
                e = make(Expr::Op::Exists, {e});
            } else if (e->op == Expr::Op::Auth && eat("uid")) {
                e = make(Expr::Op::AuthUid);
            } else {
                return fail("unknown member");
            }
        }
        return e;
    }
    ExprPtr primary() {
        skip();
        if (eat("(")) {
            auto e = orExpr();
            if (!e || !eat(")")) return fail("expected )");
            return e;
        }
        auto lit = [&](RuleValue v) {
            auto e = make(Expr::Op::Literal);
            e->literal = std::move(v);
            return e;
        };
        if (eat("true")) return lit(true);
        if (eat("false")) return lit(false);
        if (eat("null")) return lit(std::monostate{});
        if (eat("auth")) return make(Expr::Op::Auth);
        if (eat("now")) return make(Expr::Op::Now);
        if (eat("root")) {
            *usesData_ = true;
            return make(Expr::Op::Root);
        }
        if (eat("data")) {
            *usesData_ = true;
            return make(Expr::Op::Data);
        }
        if (pos_ < s_.size() && s_[pos_] == '$') {
            size_t b = pos_++;
            while (pos_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                ++pos_;
            return make(Expr::Op::Var, {}, std::string(s_.substr(b, pos_ - b)));
        }
        if (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '"')) {
            char q = s_[pos_++];
            std::string text;
            while (pos_ < s_.size() && s_[pos_] != q) {
                if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
                text += s_[pos_++];
            }
            if (pos_ >= s_.size()) return fail("unterminated text");
            ++pos_;
            return lit(text);
        }
        if (pos_ < s_.size() &&
            (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '-')) {
            size_t used = 0;
            double d = std::stod(std::string(s_.substr(pos_)), &used);
            pos_ += used;
            return lit(d);
        }
        return fail("unexpected text");
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::string error_;
    bool* usesData_;
};

struct Scope {
    const Path& at;  // the rule's location
    const RuleAuth& auth;
    const RuleData& data;
    const std::map<std::string, std::string>& vars;
};

RuleValue fromJson(const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::bool_:
            return v.get_bool();
        case boost::json::kind::int64:
            return static_cast<double>(v.get_int64());
        case boost::json::kind::uint64:
            return static_cast<double>(v.get_uint64());
        case boost::json::kind::double_:
            return v.get_double();
        case boost::json::kind::string:
            return std::string(v.get_string());
        default:
            return std::monostate{};
    }
}

std::string asKey(const RuleValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* d = std::get_if<double>(&v)) {
        if (std::floor(*d) == *d) return std::to_string(static_cast<long long>(*d));
    }
    return {};
}

RuleValue eval(const Expr& e, const Scope& s);

bool truthy(const RuleValue& v) {
    auto* b = std::get_if<bool>(&v);
    return b && *b;
}

RuleValue lookupRef(const RefValue& r, const Scope& s) {
    if (!s.data) return std::monostate{};
    return fromJson(s.data(r.path));
}

RuleValue eval(const Expr& e, const Scope& s) {
    switch (e.op) {
        case Expr::Op::Literal:
            return e.literal;
        case Expr::Op::Auth:
            if (!s.auth.signedIn) return std::monostate{};
            return s.auth;
        case Expr::Op::AuthUid:
            if (!s.auth.signedIn) return std::monostate{};
            return s.auth.uid;
        case Expr::Op::Var: {
            auto it = s.vars.find(e.text);
            if (it == s.vars.end()) return std::monostate{};
            return it->second;
        }
        case Expr::Op::Now:
            return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
        case Expr::Op::Root:
            return RefValue{Path()};
        case Expr::Op::Data:
            return RefValue{s.at};
        case Expr::Op::Child: {
            auto base = eval(*e.args[0], s);
            auto* ref = std::get_if<RefValue>(&base);
            auto rel = Path::parse(asKey(eval(*e.args[1], s)));
            if (!ref || !rel) return std::monostate{};
            return RefValue{ref->path.child(*rel)};
        }
        case Expr::Op::Val: {
            auto base = eval(*e.args[0], s);
            auto* ref = std::get_if<RefValue>(&base);
            return ref ? lookupRef(*ref, s) : RuleValue{};
        }
        case Expr::Op::Exists: {
            auto base = eval(*e.args[0], s);
            auto* ref = std::get_if<RefValue>(&base);
            return ref && s.data && !s.data(ref->path).is_null();
        }
        case Expr::Op::HasChild: {
            auto base = eval(*e.args[0], s);
            auto* ref = std::get_if<RefValue>(&base);
            auto rel = Path::parse(asKey(eval(*e.args[1], s)));
            return ref && rel && s.data && !s.data(ref->path.child(*rel)).is_null();
        }
        case Expr::Op::Not:
            return !truthy(eval(*e.args[0], s));
        case Expr::Op::And:
            return truthy(eval(*e.args[0], s)) && truthy(eval(*e.args[1], s));
        case Expr::Op::Or:
            return truthy(eval(*e.args[0], s)) || truthy(eval(*e.args[1], s));
        case Expr::Op::Cmp: {
            auto l = eval(*e.args[0], s), r = eval(*e.args[1], s);
            // `auth` compares only against null.
            auto norm = [](RuleValue v) -> RuleValue {
                if (std::holds_alternative<RuleAuth>(v)) return std::string("\x01auth");
                if (std::holds_alternative<RefValue>(v)) return std::monostate{};
                return v;
            };
            l = norm(l);
            r = norm(r);
            bool same = l.index() == r.index();
            int order = 0;  // -1, 0, 1 when same kind and ordered
            if (same) {
                if (auto* a = std::get_if<bool>(&l))
                    order = *a == std::get<bool>(r) ? 0 : (*a ? 1 : -1);
                if (auto* a = std::get_if<double>(&l))
                    order = *a < std::get<double>(r) ? -1 : *a > std::get<double>(r);
                if (auto* a = std::get_if<std::string>(&l))
                    order = a->compare(std::get<std::string>(r));
                order = order < 0 ? -1 : order > 0 ? 1 : 0;
            }
            if (e.text == "==") return same && order == 0;
            if (e.text == "!=") return !(same && order == 0);
            if (!same || std::holds_alternative<std::monostate>(l)) return false;
            if (e.text == "<") return order < 0;
            if (e.text == "<=") return order <= 0;
            if (e.text == ">") return order > 0;
            return order >= 0;
        }
    }
    return std::monostate{};
}

std::shared_ptr<Expr> compileRule(const boost::json::value& v, bool* usesData, std::string* error) {
    if (v.is_bool()) {
        auto e = std::make_shared<Expr>();
        e->literal = v.get_bool();
        return e;
    }
    if (!v.is_string()) {
        if (error) *error = "a rule must be true, false or an expression text";
        return nullptr;
    }
    std::string why;
    auto e = Parser(v.get_string(), usesData).parse(&why);
    if (!e && error) *error = "bad rule \"" + std::string(v.get_string()) + "\": " + why;
    return e;
}

std::shared_ptr<Rules::Node> compileNode(const boost::json::object& o, const std::string& where,
                                         bool* usesData, std::string* error) {
    auto node = std::make_shared<Rules::Node>();
    for (auto& kv : o) {
        std::string key(kv.key());
        std::string at = where + "/" + key;
        if (key == ".read" || key == ".write") {
            auto e = compileRule(kv.value(), usesData, error);
            if (!e) {
                if (error) *error = at + ": " + *error;
                return nullptr;
            }
            (key == ".read" ? node->read : node->write) = e;
            continue;
        }
        if (key == ".validate" || key == ".indexOn") continue;  // accepted, not enforced here
        if (!kv.value().is_object()) {
            if (error) *error = at + ": expected an object of rules";
            return nullptr;
        }
        auto child = compileNode(kv.value().get_object(), at, usesData, error);
        if (!child) return nullptr;
        if (key.size() > 1 && key[0] == '$') {
            if (!node->wildcard.empty()) {
                if (error) *error = at + ": a level may have only one $wildcard";
                return nullptr;
            }
            node->wildcard = key;
            node->wildcardNode = child;
        } else {
            if (auto why = keyError(key)) {
                if (error) *error = at + ": " + *why;
                return nullptr;
            }
            node->children[key] = child;
        }
    }
    return node;
}
}  // namespace

std::optional<Rules> Rules::parse(const boost::json::value& document, std::string* error) {
    auto* rules = document.is_object() ? document.get_object().if_contains("rules") : nullptr;
    if (!rules || !rules->is_object()) {
        if (error) *error = "the rules document needs a \"rules\" object";
        return std::nullopt;
    }
    Rules r;
    auto root = compileNode(rules->get_object(), "rules", &r.dependsOnData_, error);
    if (!root) return std::nullopt;
    r.root_ = root;
    return r;
}

std::optional<Rules> Rules::parse(std::string_view text, std::string* error) {
    boost::system::error_code ec;
    auto doc = boost::json::parse(text, ec);
    if (ec) {
        if (error) *error = "the rules are not JSON: " + ec.message();
        return std::nullopt;
    }
    return parse(doc, error);
}

const char* Rules::defaultsText() {
    return R"({
  "rules": {
    "Users": {"$uid": {".read": "auth != null && auth.uid == $uid", ".write": "auth != null && auth.uid == $uid"}},
    "Settings": {"$uid": {".read": "auth != null && auth.uid == $uid", ".write": "auth != null && auth.uid == $uid"}},
    "History": {"$uid": {".read": "auth != null && auth.uid == $uid", ".write": "auth != null && auth.uid == $uid"}},
    "ActivityLog": {"$uid": {".read": "auth != null && auth.uid == $uid", ".write": "auth != null && auth.uid == $uid"}},
    "Controller": {".read": "auth != null", ".write": false},
    "FraudIps": {".read": "auth != null", ".write": false}
  }
})";
}

const Rules& Rules::defaults() {
    static const Rules rules = [] {
        std::string error;
        auto r = parse(std::string_view(defaultsText()), &error);
        if (!r) throw std::logic_error("built-in rules: " + error);
        return *r;
    }();
    return rules;
}

bool Rules::allowed(const Path& path, const RuleAuth& auth, const RuleData& data,
                    bool write) const {
    std::map<std::string, std::string> vars;
    const Node* node = root_.get();
    Path at;
    for (size_t depth = 0;; ++depth) {
        auto& rule = write ? node->write : node->read;
        if (rule && truthy(eval(*rule, Scope{at, auth, data, vars}))) return true;
        if (depth == path.depth()) return false;
        const std::string& key = path.keys()[depth];
        auto it = node->children.find(key);
        if (it != node->children.end()) {
            node = it->second.get();
        } else if (node->wildcardNode) {
            vars[node->wildcard] = key;
            node = node->wildcardNode.get();
        } else {
            return false;
        }
        at = at.child(key);
    }
}

bool Rules::canRead(const Path& path, const RuleAuth& auth, const RuleData& data) const {
    return allowed(path, auth, data, false);
}

bool Rules::canWrite(const Path& path, const RuleAuth& auth, const RuleData& data) const {
    return allowed(path, auth, data, true);
}

}  // namespace treedb
