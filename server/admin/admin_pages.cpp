/*
 * Builds the back office's HTML as strings from data the caller has already gathered; it reads no
 * store and changes nothing. Each signed-in view assembles its body, usually with table() and
 * barChart(), and passes it to page(), which adds the head, navigation, log-out form and messages,
 * while login() writes a whole document of its own. Text is escaped at the point where it enters
 * the markup, because table() cells and page() bodies are inserted as they are. Forms that post
 * carry the frame's csrf value in a hidden field. The style sheet and script are constant strings
 * that work on the class names and data-label attributes written here.
 */
#include "server/admin/admin_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace admin::pages {

namespace json = boost::json;

// One pass over the input, so the ampersands it adds are never escaped again. Calling it twice on
// the same text would show the entities to the reader, so each value goes through it exactly once.
// Covering both quote characters makes the result fit for quoted attribute values as well as for
// element text.
std::string escape(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Encodes byte by byte for use in a query string: '@' (0x40) becomes %40, and a UTF-8 letter of
// two bytes becomes two such groups. The output holds only letters, digits, - _ . ~ and %, so
// callers put it into an href without escape().
std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned matters: with a signed char, bytes from 0x80 up would be negative, which isalnum
    // does not allow and which would index outside the hex table.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {
// Whole numbers print without decimals and others with two: 12 gives "12", 2.5 gives "2.50". From
// 1e15 up, whole values take the second form too, and snprintf cuts anything longer than the
// buffer.
std::string num(double v) {
    char buf[40];
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}
// Shown in the server's local time zone. localtime_r fills the caller's own struct, so requests on
// several threads do not share a result.
std::string when(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}
// Accepts a null pointer, so the result of if_contains() can be passed straight in and a missing
// key shows as empty. Strings lose their JSON quotes, while numbers, booleans and nested values
// appear as JSON. The text is raw: callers must escape it.
std::string valueText(const json::value* v) {
    if (!v || v->is_null()) return "";
    if (v->is_string()) return std::string(v->get_string());
    return json::serialize(*v);
}
// Each posting form inside the frame needs this field, log-out included, so a new form must add it
// as well.
std::string csrfField(const Frame& f) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + escape(f.csrf) + "\">";
}

// The title and the frame's texts are escaped here, but body goes in untouched and must be
// finished HTML. The active argument is compared with the link labels, so it has to be spelled
// exactly like one of them ("Cash-outs", not "Cashouts"); an empty string highlights none.
std::string page(const Frame& f, const std::string& title, const std::string& active,
                 const std::string& body) {
    std::string nav;
    const std::pair<const char*, const char*> links[] = {
        {"/admin", "Dashboard"},         {"/admin/cashouts", "Cash-outs"},
        {"/admin/switches", "Switches"}, {"/admin/fraud", "Fraud"},
        {"/admin/players", "Players"},   {"/admin/audit", "Audit log"}};
    for (auto& [href, label] : links)
        nav += std::string("<a href=\"") + href + "\"" +
               (active == label ? " class=\"active\" aria-current=\"page\"" : "") + ">" + label +
               "</a>";
    std::string out =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>" +
        escape(title) +
        " · Tarvolo back office</title>"
        "<link rel=\"stylesheet\" href=\"/admin/static/admin.css\">"
        "<script src=\"/admin/static/admin.js\" defer></script></head><body>"
        "<header><strong>Tarvolo back office</strong><nav>" +
        nav +
        "</nav>"
        "<form method=\"post\" action=\"/admin/logout\" class=\"logout\">" +
        csrfField(f) + "<span>" + escape(f.operatorName) +
        "</span><button type=\"submit\">Log out</button></form>"
        "</header><main><h1>" +
        escape(title) + "</h1>";
    // Notice and error are independent: either, both or neither may appear above the body.
    if (!f.notice.empty())
        out += "<p class=\"notice\" role=\"status\">" + escape(f.notice) + "</p>";
    if (!f.error.empty()) out += "<p class=\"error\" role=\"alert\">" + escape(f.error) + "</p>";
    return out + body + "</main></body></html>";
}

// A key-value table keeps its columns on a phone; the others stack each row's cells.
std::string table(const std::vector<std::string>& head,
                  const std::vector<std::vector<std::string>>& rows, const std::string& id = "",
                  bool keyValue = false) {
    // The id is written without escaping, so it must be a plain literal, as it is at the calls
    // below. The kv class exempts a table from the narrow-screen rules in styleSheet() that hide
    // the header and stack the cells.
    std::string out = "<div class=\"scroll\"><table" + (id.empty() ? "" : " id=\"" + id + "\"") +
                      (keyValue ? " class=\"kv\"" : "") + "><thead><tr>";
    // Headings are plain text and escaped here, unlike the cells. The loop below repeats each as
    // data-label, which the style sheet prints beside the cell once the header row is hidden; a
    // cell beyond the last heading gets an empty label.
    for (auto& h : head) out += "<th>" + escape(h) + "</th>";
    out += "</tr></thead><tbody>";
    for (auto& r : rows) {
        out += "<tr>";
        // Cells are HTML already (escaped by the caller).
        for (size_t i = 0; i < r.size(); ++i)
            out += "<td data-label=\"" + escape(i < head.size() ? head[i] : "") + "\">" + r[i] +
                   "</td>";
        out += "</tr>";
    }
    // An empty table still shows one row, its single cell spanning all the columns, so callers
    // need no case of their own for empty lists.
    if (rows.empty())
        out += "<tr><td colspan=\"" + std::to_string(head.size()) +
               "\" class=\"empty\">None</td></tr>";
    return out + "</tbody></table></div>";
}
}  // namespace

// Draws one bar per value, scaled so that the largest fills the plot. With 22 units kept for the
// title and 20 for the labels, 108 of the 150 remain: values 5 and 10 give bars 54 and 108 high.
std::string barChart(const std::string& title,
                     const std::vector<std::pair<std::string, double>>& values) {
    // Width and height repeat the numbers in the viewBox and the axis line below, so they have to
    // be changed together.
    const double width = 320, height = 150, top = 22, bottom = 20, left = 4;
    // Starting from 0 makes a list that is empty or all zeros end with max 0, which the bar height
    // tests before it divides.
    double max = 0;
    for (auto& [_, v] : values) max = std::max(max, v);
    std::string out =
        "<figure class=\"chart\"><svg viewBox=\"0 0 320 150\" role=\"img\" "
        "aria-label=\"" +
        escape(title) + "\" xmlns=\"http://www.w3.org/2000/svg\">";
    out += "<text x=\"4\" y=\"14\" class=\"title\">" + escape(title) + " (max " + num(max) +
           ")</text>";
    out += "<line x1=\"4\" x2=\"316\" y1=\"" + num(height - bottom) + "\" y2=\"" +
           num(height - bottom) + "\" class=\"axis\"/>";
    size_t n = values.size();
    // Each value gets an equal share of the 312 units between the margins: 30 values give 10.4
    // each, with a bar of 8.4. The test on n avoids dividing by zero for an empty list.
    double slot = n ? (width - 2 * left) / double(n) : 0;
    for (size_t i = 0; i < n; ++i) {
        // SVG's y axis points down, so a bar starts at the axis height minus h and extends down to
        // the axis.
        double h = max > 0 ? (height - top - bottom) * values[i].second / max : 0;
        char rect[200];
        // The rect element is left open on purpose: the title element added next sits inside it,
        // which browsers show as a tooltip, and only then is it closed. Very many values would
        // make slot - 2 vanish, so a bar is at least one unit wide.
        std::snprintf(rect, sizeof rect,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" class=\"bar\">",
                      left + i * slot + 1, height - bottom - h, std::max(1.0, slot - 2), h);
        out += rect;
        out +=
            "<title>" + escape(values[i].first) + ": " + num(values[i].second) + "</title></rect>";
        // Only the first, middle and last bars are labelled, to keep the texts apart: with 7
        // values those are 0, 3 and 6. The ends are anchored so that their text runs inwards.
        if (i == 0 || i == n - 1 || i == n / 2) {
            char label[200];
            std::snprintf(label, sizeof label,
                          "<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"%s\">",
                          left + i * slot + slot / 2, height - 5,
                          i == 0 ? "start" : (i == n - 1 ? "end" : "middle"));
            out += label;
            // Names of ten characters or more lose their first five, so a day written YYYY-MM-DD
            // shows as MM-DD. The tooltip keeps the full name.
            out +=
                escape(values[i].first.size() >= 10 ? values[i].first.substr(5) : values[i].first) +
                "</text>";
        }
    }
    return out + "</svg></figure>";
}

// Stands apart from page() because there is no operator, navigation or log-out form to show yet.
// The token travels in the same csrf field name as in the other forms. The page does not load
// admin.js, so the script's guard against double sending is not active here.
std::string login(const std::string& token, const std::string& error) {
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Log in · Tarvolo back office</title>"
           "<link rel=\"stylesheet\" href=\"/admin/static/admin.css\"></head><body>"
           "<main class=\"login\"><h1>Tarvolo back office</h1>" +
           (error.empty() ? "" : "<p class=\"error\" role=\"alert\">" + escape(error) + "</p>") +
           "<form method=\"post\" action=\"/admin/login\" id=\"login\">"
           "<input type=\"hidden\" name=\"csrf\" value=\"" +
           escape(token) +
           "\">"
           "<label>Operator <input name=\"name\" autocomplete=\"username\" required></label>"
           "<label>Password <input name=\"password\" type=\"password\" "
           "autocomplete=\"current-password\" required></label>"
           "<button type=\"submit\">Log in</button></form></main></body></html>";
}

std::string dashboard(const Frame& f, const Dashboard& d) {
    // The id is inserted unescaped and must be a literal; label and value are escaped here, so
    // callers pass plain text.
    auto card = [](const std::string& label, const std::string& value, const std::string& id) {
        return "<div class=\"card\"><span>" + escape(label) + "</span><strong id=\"" + id + "\">" +
               escape(value) + "</strong></div>";
    };
    std::string body = "<section class=\"cards\">" +
                       card("Players active today", num(d.today.activePlayers), "active-today") +
                       card("Videos today", num(d.today.videos), "videos-today") +
                       card("Surveys today", num(d.today.surveys), "surveys-today") +
                       card("Ad revenue today", "$" + num(d.today.revenue), "revenue-today") +
                       card("Revenue, all time", "$" + num(d.totalRevenue), "revenue-total") +
                       card("Players", num(d.players), "players") +
                       card("Pending cash-outs", num(d.pendingCashouts), "pending-count") +
                       card("Pending total", "$" + num(d.pendingDollars), "pending-total") +
                       "</section><section class=\"charts\">";
    // Filled in one pass over the same days, so bars at the same position in the four charts
    // belong to the same day. The charts keep the order of d.days, which is not sorted here.
    std::vector<std::pair<std::string, double>> active, videos, surveys, revenue;
    for (auto& day : d.days) {
        active.push_back({day.day, double(day.activePlayers)});
        videos.push_back({day.day, double(day.videos)});
        surveys.push_back({day.day, double(day.surveys)});
        revenue.push_back({day.day, day.revenue});
    }
    body += barChart("Active players", active) + barChart("Videos", videos) +
            barChart("Surveys", surveys) + barChart("Ad revenue ($)", revenue) + "</section>";
    return page(f, "Dashboard", "Dashboard", body);
}

// Shows the pending requests in the order given, without sorting, so the caller must pass the
// oldest first for the text on the page to hold.
std::string cashouts(const Frame& f, const std::vector<CashoutRequest>& pending,
                     const std::vector<Settlement>& recent) {
    std::string body = "<p>" + std::to_string(pending.size()) +
                       " pending, oldest first. Pay through PayPal first, then mark the request "
                       "paid; the player's history shows the new status at once.</p>";
    body += "<div id=\"queue\">";
    for (auto& r : pending) {
        // The two helpers read different objects: counter() the player's present values,
        // recordField() those kept with the request. Seeing them side by side lets the operator
        // compare now with then. A missing key becomes an empty cell.
        auto counter = [&](const char* key) {
            return escape(valueText(r.player.if_contains(key)));
        };
        auto recordField = [&](const char* key) {
            return escape(valueText(r.record.if_contains(key)));
        };
        std::string target = escape(r.uid) + "|" + escape(r.day);
        // The same id is written in two ways: escape() for the data attributes, urlEncode() inside
        // the link's query string. The link text falls back to the id when no e-mail is known.
        body += "<article class=\"request\" data-uid=\"" + escape(r.uid) + "\" data-day=\"" +
                escape(r.day) + "\"><h2><span class=\"amount\">" + escape(r.amount) + "</span> · " +
                escape(r.day) +
                "</h2><dl>"
                "<dt>Player</dt><dd><a href=\"/admin/players/view?uid=" +
                urlEncode(r.uid) + "\">" + escape(r.email.empty() ? r.uid : r.email) +
                "</a></dd>"
                "<dt>PayPal</dt><dd class=\"paypal\">" +
                (r.paypalEmail.empty() ? "<em>none saved</em>" : escape(r.paypalEmail)) +
                "</dd>"
                "<dt>Videos</dt><dd>" +
                counter("videoWatchedCount") +
                "</dd>"
                "<dt>Surveys</dt><dd>" +
                counter("surveyCompletedCount") +
                "</dd>"
                "<dt>Revenue</dt><dd>" +
                counter("totalRevenue") +
                "</dd>"
                "<dt>Points now</dt><dd>" +
                counter("points") +
                "</dd>"
                "<dt>At request</dt><dd>impressions " +
                recordField("totalImpr") + ", surveys " + recordField("totalSurvey") +
                ", survey points " + recordField("surveyPointsEarned") + ", screen-outs " +
                recordField("screenoutCount") +
                "</dd>"
                "<dt>Paid before</dt><dd>$" +
                num(r.paidBefore) + " in " + std::to_string(r.requestsBefore) +
                " requests</dd></dl>";
        // Two separate forms, each with its own note field, so one request offers two decisions
        // without any script. The decision is both the value posted and a CSS class; the style
        // sheet uses "rejected" to tone down that button. Player id and day together tell the
        // handler which request is meant. std::pair turns the literals into const char*, which
        // gives both list elements the one type the loop needs.
        for (auto [decision, label] :
             {std::pair{"paid", "Mark paid"}, std::pair{"rejected", "Reject"}}) {
            body += std::string(
                        "<form method=\"post\" action=\"/admin/cashouts/settle\" "
                        "class=\"settle ") +
                    decision + "\">" + csrfField(f) +
                    "<input type=\"hidden\" name=\"uid\" value=\"" + escape(r.uid) +
                    "\">"
                    "<input type=\"hidden\" name=\"day\" value=\"" +
                    escape(r.day) +
                    "\">"
                    "<input type=\"hidden\" name=\"decision\" value=\"" +
                    decision +
                    "\">"
                    "<input name=\"note\" maxlength=\"2000\" placeholder=\"Note (PayPal "
                    "transaction id, reason)\"><button type=\"submit\">" +
                    label + "</button></form>";
        }
        (void)target;
        body += "</article>";
    }
    if (pending.empty()) body += "<p class=\"empty\">No pending requests.</p>";
    body += "</div><h2>Recently settled</h2>";
    std::vector<std::vector<std::string>> rows;
    // Walks backwards from the end and stops at 30 rows, so the last entry appears on top: of 40
    // settlements, indexes 39 down to 10 are shown.
    for (auto it = recent.rbegin(); it != recent.rend() && rows.size() < 30; ++it)
        rows.push_back({escape(when(it->at)), escape(it->uid), escape(it->day), escape(it->amount),
                        escape(it->status), escape(it->operatorName), escape(it->note)});
    body +=
        table({"When", "Player", "Day", "Amount", "Status", "Operator", "Note"}, rows, "settled");
    return page(f, "Cash-outs", "Cash-outs", body);
}

// Each row has its own small form that posts a single key, so saving one switch leaves the others
// as they are.
std::string switches(const Frame& f, const std::vector<SwitchInfo>& list) {
    std::vector<std::vector<std::string>> rows;
    for (auto& s : list) {
        std::string input;
        // The value is JSON text, so it is compared with the words true and false. When it is
        // absent neither option is marked and the browser displays the first, while the Value
        // column says "(absent)".
        if (s.type == "boolean") {
            input = "<select name=\"value\">";
            for (const char* v : {"true", "false"})
                input += std::string("<option") + (s.value == v ? " selected" : "") + ">" + v +
                         "</option>";
            input += "</select>";
        } else {
            std::string v = s.value;
            // A text switch holds its value as a JSON string, so the quotes and escapes are undone
            // for editing: a stored "hello" with its quotes is 7 characters long and the field
            // shows 5. Text that starts and ends with a quote must be a complete JSON string, or
            // json::parse throws. The Value column keeps the raw form.
            if (s.type == "text" && v.size() >= 2 && v.front() == '"')
                v = json::parse(v).as_string().c_str();
            // Anything that is neither boolean nor text is edited as a number; inputmode only
            // suggests a keyboard and checks nothing, so the handler still has to validate what
            // arrives.
            input = "<input name=\"value\" value=\"" + escape(v) + "\" inputmode=\"" +
                    (s.type == "text" ? "text" : "decimal") + "\">";
        }
        rows.push_back({"<code>" + escape(s.key) + "</code>", escape(s.type),
                        "<span class=\"current\">" +
                            escape(s.value.empty() ? "(absent)" : s.value) + "</span>",
                        s.live ? "yes" : "at next start",
                        "<form method=\"post\" action=\"/admin/switches\" class=\"inline\">" +
                            csrfField(f) + "<input type=\"hidden\" name=\"key\" value=\"" +
                            escape(s.key) + "\">" + input +
                            "<button type=\"submit\">Save</button></form>"});
    }
    return page(f, "Switches", "Switches",
                "<p>The game's global settings. Live switches reach running games at once; the "
                "others when a game starts.</p>" +
                    table({"Key", "Type", "Value", "Live", "Change"}, rows, "switches"));
}

std::string fraud(const Frame& f, const std::vector<FraudIpEntry>& entries,
                  const std::vector<FraudFlag>& flags) {
    std::vector<std::vector<std::string>> rows;
    bool unread = false;
    for (auto& e : entries) {
        // One unread entry is enough to show the renumber form below the table. Whether an entry
        // is read is decided by the caller; here it is only displayed.
        unread = unread || !e.read;
        rows.push_back({"<code>" + escape(e.key) + "</code>", escape(e.value),
                        e.read ? "yes" : "<strong>no</strong>",
                        "<form method=\"post\" action=\"/admin/fraud/remove\" class=\"inline\">" +
                            csrfField(f) + "<input type=\"hidden\" name=\"key\" value=\"" +
                            escape(e.key) + "\"><button type=\"submit\">Remove</button></form>"});
    }
    std::string body =
        "<p>A player whose address shares the first two dotted parts with an entry gets no "
        "videos and no surveys (when the switch <code>isFraudIpCheckEnable</code> is on).</p>" +
        table({"Entry", "Address", "Read by the game", ""}, rows, "fraud-ips");
    if (unread)
        body +=
            "<p class=\"error\">Some entries are never read (the game stops at the first gap "
            "in ip_1, ip_2, ...).</p><form method=\"post\" action=\"/admin/fraud/renumber\">" +
            csrfField(f) + "<button type=\"submit\">Renumber without gaps</button></form>";
    // The address is sent just as typed, either two dotted parts or a full address, and the
    // handler has to sort out which it is.
    body += "<form method=\"post\" action=\"/admin/fraud/add\" class=\"inline\">" + csrfField(f) +
            "<label>Add a range <input name=\"address\" placeholder=\"203.0 or 203.0.113.7\" "
            "required></label><button type=\"submit\">Add</button></form>";
    std::vector<std::vector<std::string>> flagRows;
    // The e-mail is only the link's text; the link itself uses the player's id, so it works for
    // players without one.
    for (auto& fl : flags)
        flagRows.push_back({"<a href=\"/admin/players/view?uid=" + urlEncode(fl.uid) + "\">" +
                                escape(fl.email.empty() ? fl.uid : fl.email) + "</a>",
                            escape(fl.reason)});
    body +=
        "<h2>Flagged players</h2><p>Balances their activity log does not add up to, and "
        "earning rates far above the rest.</p>" +
        table({"Player", "Why"}, flagRows, "flags");
    return page(f, "Fraud", "Fraud", body);
}

std::string players(const Frame& f, const std::string& query,
                    const std::vector<PlayerSummary>& found) {
    // A search changes nothing, so the form uses GET and needs no csrf field; the query then
    // appears in the URL and can be reloaded. It is escaped back into the box because it is
    // whatever was typed.
    std::string body =
        "<form method=\"get\" action=\"/admin/players\" class=\"inline\">"
        "<label>E-mail or player id <input name=\"q\" value=\"" +
        escape(query) +
        "\" type=\"search\"></label>"
        "<button type=\"submit\">Find</button></form>";
    std::vector<std::vector<std::string>> rows;
    for (auto& p : found)
        rows.push_back({"<a href=\"/admin/players/view?uid=" + urlEncode(p.uid) + "\">" +
                            escape(p.email.empty() ? "(no e-mail)" : p.email) + "</a>",
                        escape(p.username), "<code>" + escape(p.uid) + "</code>", num(p.points),
                        num(double(p.tokens))});
    body += table({"E-mail", "Name", "Id", "Points", "Tokens"}, rows, "players");
    return page(f, "Players", "Players", body);
}

// The object must hold disabled as a boolean, record, settings, history and activityDays as an
// array of strings, since at() and the as_ calls throw otherwise. Only uid may be missing, which
// leaves it empty. The activity lines are those of the chosen day and are ignored when day is
// empty.
std::string player(const Frame& f, const json::object& p, const std::string& day,
                   const std::vector<std::pair<std::string, std::string>>& activity) {
    std::string uid = valueText(p.if_contains("uid"));
    bool disabled = p.at("disabled").as_bool();
    // Anything but an object, such as the null of a player without settings, gives no rows, and
    // table() then shows "None".
    auto keyValues = [](const json::value& v) {
        std::vector<std::vector<std::string>> rows;
        if (v.is_object())
            for (auto& kv : v.get_object())
                rows.push_back({"<code>" + escape(std::string(kv.key())) + "</code>",
                                escape(valueText(&kv.value()))});
        return rows;
    };
    std::string body = "<p>Player <code>" + escape(uid) + "</code>" +
                       (disabled ? " · <strong class=\"bad\">blocked</strong>" : "") + "</p>";
    // The form posts the state to change to, not the present one: a blocked player's form sends
    // disabled=false and its button reads "Unblock sign-in". Sending it twice therefore gives the
    // same result as once.
    body += "<form method=\"post\" action=\"/admin/players/disable\">" + csrfField(f) +
            "<input type=\"hidden\" name=\"uid\" value=\"" + escape(uid) +
            "\">"
            "<input type=\"hidden\" name=\"disabled\" value=\"" +
            (disabled ? "false" : "true") + "\"><button type=\"submit\">" +
            (disabled ? "Unblock sign-in" : "Block sign-in") + "</button></form>";
    body += "<h2>Record</h2>" + table({"Key", "Value"}, keyValues(p.at("record")), "record", true);
    body += "<h2>Settings</h2>" +
            table({"Key", "Value"}, keyValues(p.at("settings")), "settings", true);
    std::vector<std::vector<std::string>> history;
    if (auto& h = p.at("history"); h.is_object())
        for (auto& kv : h.get_object()) {
            // A history entry that is not an object still gets its row: o is null then, and
            // valueText() turns that into empty amount and status cells.
            auto* o = kv.value().is_object() ? &kv.value().get_object() : nullptr;
            history.push_back({escape(std::string(kv.key())),
                               escape(valueText(o ? o->if_contains("paymentAmount") : nullptr)),
                               escape(valueText(o ? o->if_contains("status") : nullptr))});
        }
    body += "<h2>Cash-out history</h2>" + table({"Day", "Amount", "Status"}, history, "history");
    body += "<h2>Activity log</h2><p class=\"days\">";
    for (auto& d : p.at("activityDays").as_array()) {
        std::string ds(d.as_string());
        // The ampersand between the parameters is written as an entity because it stands inside an
        // HTML attribute; the browser turns it back before following the link.
        body += "<a href=\"/admin/players/view?uid=" + urlEncode(uid) +
                "&amp;day=" + urlEncode(ds) + "\"" + (ds == day ? " class=\"active\"" : "") + ">" +
                escape(ds) + "</a> ";
    }
    body += "</p>";
    // No chosen day means no table at all, while a chosen day without lines shows the table with
    // "None".
    if (!day.empty()) {
        std::vector<std::vector<std::string>> rows;
        for (auto& [t, line] : activity) rows.push_back({escape(t), escape(line)});
        body += table({"Time", "Line"}, rows, "activity", true);
    }
    return page(f, "Player", "Players", body);
}

// Rows keep the order of the entries passed in, so the caller must supply the newest first to
// match the text on the page. Every text field is escaped, since targets and details can contain
// whatever was typed.
std::string audit(const Frame& f, const std::vector<AuditEntry>& entries) {
    std::vector<std::vector<std::string>> rows;
    for (auto& e : entries)
        rows.push_back({std::to_string(e.id), escape(when(e.at)), escape(e.operatorName),
                        escape(e.channel), escape(e.action), escape(e.target), escape(e.detail)});
    return page(
        f, "Audit log", "Audit log",
        "<p>Every operator action, newest first. <a href=\"/admin/audit.csv\" "
        "download>Export all as CSV</a></p>" +
            table({"#", "When", "Operator", "Via", "Action", "Target", "Detail"}, rows, "audit"));
}

// The empty active name leaves all navigation links unmarked. The text is escaped, so markup in it
// shows as plain characters.
std::string message(const Frame& f, const std::string& title, const std::string& text) {
    return page(f, title, "", "<p>" + escape(text) + "</p>");
}

// Built on the first call and returned by reference, valid until the program ends. The
// narrow-screen rules at its end rely on the data-label attributes and the kv class that table()
// writes, so those names must stay the same in both places.
const std::string& styleSheet() {
    static const std::string css = R"css(
:root { --ink:#1d2330; --muted:#5d6678; --line:#d8dce4; --accent:#1f6feb; --bad:#b42318; --ok:#146c2e; }
* { box-sizing: border-box; }
body { margin:0; font:15px/1.45 system-ui, sans-serif; color:var(--ink); background:#f5f6f8; }
header { display:flex; flex-wrap:wrap; gap:.5rem 1rem; align-items:center; padding:.6rem 1rem; background:#fff; border-bottom:1px solid var(--line); }
nav { display:flex; flex-wrap:wrap; gap:.25rem; }
nav a { padding:.3rem .6rem; border-radius:6px; color:var(--ink); text-decoration:none; }
nav a.active, nav a:hover { background:#e7eefc; color:var(--accent); }
.logout { margin-left:auto; display:flex; gap:.5rem; align-items:center; }
main { max-width:1100px; margin:0 auto; padding:1rem; }
main.login { max-width:360px; margin-top:10vh; }
main.login form { display:grid; gap:.8rem; background:#fff; padding:1rem; border:1px solid var(--line); border-radius:8px; }
label { display:grid; gap:.2rem; }
form.inline { display:flex; flex-wrap:wrap; gap:.4rem; align-items:end; }
form.inline label { display:flex; gap:.4rem; align-items:center; }
input, select, button { font:inherit; padding:.4rem .6rem; border:1px solid var(--line); border-radius:6px; }
button { background:var(--accent); color:#fff; border-color:var(--accent); cursor:pointer; }
button:disabled { opacity:.5; }
.settle.rejected button { background:#fff; color:var(--bad); border-color:var(--bad); }
.notice { background:#e6f4ea; color:var(--ok); padding:.5rem .8rem; border-radius:6px; }
.error { background:#fdecea; color:var(--bad); padding:.5rem .8rem; border-radius:6px; }
.bad { color:var(--bad); }
.scroll { overflow-x:auto; background:#fff; border:1px solid var(--line); border-radius:8px; }
table { border-collapse:collapse; width:100%; }
th, td { text-align:left; padding:.45rem .6rem; border-bottom:1px solid var(--line); vertical-align:top; }
td.empty, p.empty { color:var(--muted); }
code { font-size:.9em; word-break:break-all; }
.cards { display:grid; grid-template-columns:repeat(auto-fill, minmax(160px, 1fr)); gap:.6rem; }
.card { background:#fff; border:1px solid var(--line); border-radius:8px; padding:.7rem; display:grid; }
.card span { color:var(--muted); font-size:.9em; }
.card strong { font-size:1.5em; }
.charts { display:grid; grid-template-columns:repeat(auto-fill, minmax(300px, 1fr)); gap:.6rem; margin-top:1rem; }
.chart { margin:0; background:#fff; border:1px solid var(--line); border-radius:8px; padding:.4rem; }
.chart svg { width:100%; height:auto; }
.chart .bar { fill:var(--accent); }
.chart .axis { stroke:var(--line); }
.chart .title { font-size:12px; fill:var(--ink); }
.chart .label { font-size:10px; fill:var(--muted); }
.request { background:#fff; border:1px solid var(--line); border-radius:8px; padding:.8rem; margin-bottom:.8rem; }
.request h2 { margin:0 0 .4rem; font-size:1.1em; }
.request dl { display:grid; grid-template-columns:max-content 1fr; gap:.15rem .8rem; margin:.4rem 0 .6rem; }
.request dt { color:var(--muted); }
.request dd { margin:0; word-break:break-all; }
.request form { display:flex; gap:.4rem; margin-top:.4rem; }
.request form input[name=note] { flex:1; min-width:0; }
.days a { display:inline-block; margin:.1rem .3rem .1rem 0; }
.days a.active { font-weight:bold; }
@media (max-width: 600px) {
  table:not(.kv) thead { display:none; }
  table:not(.kv) tr { display:block; border-bottom:1px solid var(--line); }
  table:not(.kv) td { display:flex; gap:.6rem; border:0; }
  table:not(.kv) td::before { content:attr(data-label); color:var(--muted); min-width:6.5rem; }
  .kv td:first-child { width:40%; }
  .request form { flex-wrap:wrap; }
}
)css";
    return css;
}

// The listener sits on the document, so it covers every form of a page that loads it. The sent
// mark stops a second submit at once; disabling the buttons waits for a zero timeout, so that it
// happens after the current submit event has been dealt with. The mark is cleared only by loading
// the page again.
const std::string& script() {
    // One click, one request: a form's buttons are disabled once it is sent.
    static const std::string js = R"js(
document.addEventListener('submit', function (event) {
  var form = event.target;
  if (form.dataset.sent) { event.preventDefault(); return; }
  form.dataset.sent = '1';
  setTimeout(function () {
    form.querySelectorAll('button').forEach(function (b) { b.disabled = true; });
  }, 0);
});
)js";
    return js;
}

}  // namespace admin::pages
