// Pages a member reads in a browser window, as members' sites have them.
#include "service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const char* Html = "text/html; charset=utf-8";
// HTTP authentication of /members/private.
const char* PrivateRealm = "Kelvo members";
const char* PrivateAuthorization = "Basic bWVtYmVyOm9wZW5zZXNhbWU="; // member:opensesame

// A one-page PDF that says `text`, with a correct cross-reference table.
std::string pdf(const std::string& text) {
    const std::string stream = "BT /F1 24 Tf 72 760 Td (" + text + ") Tj ET";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string out = "%PDF-1.4\n";
    std::string xref = "xref\n0 6\n0000000000 65535 f \n";
    int n = 1;
    for (const std::string& o : objects) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%010zu 00000 n \n", out.size());
        xref += offset;
        out += std::to_string(n++) + " 0 obj\n" + o + "\nendobj\n";
    }
    const size_t start = out.size();
    return out + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
           "\n%%EOF\n";
}

} // namespace

// The attachment: a PDF followed by numbered lines, 256 KiB in all, so that
// a file cut short or mixed up differs from it.
std::string memberAttachment() {
    std::string out = pdf("Kelvo members report");
    for (int line = 0; out.size() < 256 * 1024; ++line) {
        char text[80];
        std::snprintf(text, sizeof text, "%% %06d Kelvo+ members' attachment, kept whole.\n", line);
        out += text;
    }
    return out.substr(0, 256 * 1024);
}

void Site::installMemberPages(httplib::Server& server) {
    auto membersOnly = [this](const httplib::Request& req, httplib::Response& res) {
        if (signedIn(req))
            return true;
        res.status = 403;
        res.set_content(page("ログインしてください", "<p>会員のみのページです。</p>", false), Html);
        return false;
    };
    server.Get("/members/", [this, membersOnly](const httplib::Request& req, httplib::Response& res) {
        if (!membersOnly(req, res))
            return;
        res.set_content(page("会員のページ | Kelvo+",
                             "<h2>会員のページ</h2><ul>"
                             "<li><a id=\"attachment\" href=\"/members/report.pdf\">会報 (PDF)</a></li>"
                             "<li><a id=\"inline\" href=\"/members/inline.pdf\">お知らせ (PDF)</a></li>"
                             "<li><a id=\"long\" href=\"/members/long\">長い記事</a></li>"
                             "<li><a id=\"private\" href=\"/members/private\">認証が必要なページ</a></li>"
                             "<li><a id=\"permission\" href=\"/members/permission\">通知の設定</a></li>"
                             "<li><a id=\"print\" href=\"/members/print\">印刷用ページ</a></li>"
                             "<li><a id=\"fullscreen\" href=\"/members/fullscreen\">動画</a></li>"
                             "<li><a id=\"mail\" href=\"mailto:support@kelvo.example\">お問い合わせ</a></li>"
                             "</ul><p><img id=\"logo\" src=\"/members/logo.svg\" alt=\"Kelvo+\"></p>",
                             true),
                        Html);
    });
    // ?slow=MS sends it in 16 KiB pieces MS apart; ?break=1 loses the
    // connection half way, as a site that fails during a download.
    server.Get("/members/report.pdf", [membersOnly](const httplib::Request& req, httplib::Response& res) {
        if (!membersOnly(req, res))
            return;
        const int slowMs = req.has_param("slow") ? std::stoi(req.get_param_value("slow")) : 0;
        const bool cut = req.get_param_value("break") == "1";
        res.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
        auto body = std::make_shared<std::string>(memberAttachment());
        res.set_content_provider(body->size(), "application/pdf",
                                 [body, slowMs, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (cut && offset >= body->size() / 2)
                                         return false;
                                     if (slowMs > 0)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
                                     const size_t n = std::min<size_t>(length, 16 * 1024);
                                     sink.write(body->data() + offset, n);
                                     return true;
                                 });
    });
    // A link and an image filling known parts of the window, for the
    // context menu's save commands.
    server.Get("/members/files", [membersOnly](const httplib::Request& req, httplib::Response& res) {
        if (!membersOnly(req, res))
            return;
        res.set_content("<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>ファイル | "
                        "Kelvo+</title></head><body style=\"margin:0\"><a id=\"attachment\" "
                        "href=\"/members/report.pdf\" style=\"display:block;height:200px;font-size:40px;"
                        "background:#def\">会報をダウンロード</a><img id=\"logo\" src=\"/members/logo.svg\" "
                        "style=\"display:block;margin-top:20px;width:600px;height:200px\"></body></html>",
                        Html);
    });
    server.Get("/members/inline.pdf", [membersOnly](const httplib::Request& req, httplib::Response& res) {
        if (!membersOnly(req, res))
            return;
        res.set_content(pdf("Kelvo inline notice"), "application/pdf");
    });
    server.Get("/members/logo.svg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\"><rect "
                        "width=\"120\" height=\"40\" fill=\"#3a6\"/><text x=\"10\" y=\"28\" "
                        "font-size=\"22\" fill=\"#fff\">Kelvo+</text></svg>",
                        "image/svg+xml");
    });
    // ?slow=MS answers after MS (at most 30 s): a load to stop.
    server.Get("/members/long", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("slow"))
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::clamp(atoi(req.get_param_value("slow").c_str()), 0, 30000)));
        std::string body = "<h2>長い記事</h2>";
        for (int i = 1; i <= 60; ++i) {
            body += "<p id=\"p" + std::to_string(i) + "\">第" + std::to_string(i) +
                    "段落。会員のみなさまへのお知らせです。";
            if (i % 5 == 0) // twelve in all
                body += "ここにキーワード (keyword) があります。";
            body += "</p>";
        }
        // Says on its title when the member has scrolled it.
        body += "<script>window.addEventListener('scroll',function(){document.title='scrolled';});</script>";
        res.set_content(page("長い記事 | Kelvo+", body, signedIn(req)), Html);
    });
    server.Get("/members/private", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") != PrivateAuthorization) {
            res.status = 401;
            res.set_header("WWW-Authenticate", std::string("Basic realm=\"") + PrivateRealm + "\"");
            res.set_content(
                page("認証が必要です", "<p id=\"denied\">このページには認証が必要です。</p>", false), Html);
            return;
        }
        res.set_content(page("会員限定 | Kelvo+",
                             "<p id=\"granted\">認証されました。会員限定のページです。</p>", signedIn(req)),
                        Html);
    });
    server.Get("/members/permission", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(page("通知の設定 | Kelvo+",
                             "<p>新着記事を通知でお知らせします。</p><p id=\"result\">未回答</p><script>"
                             "Notification.requestPermission().then(function(r){"
                             "document.getElementById('result').textContent='通知:'+r;"
                             "document.title='permission:'+r;});</script>",
                             signedIn(req)),
                        Html);
    });
    server.Get("/members/print", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(page("印刷用ページ | Kelvo+",
                             "<p>会報の印刷用ページです。</p><button id=\"doprint\" "
                             "style=\"font-size:40px\" onclick=\"window.print()\">印刷する</button>",
                             signedIn(req)),
                        Html);
    });
    server.Get("/members/fullscreen", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            page("動画 | Kelvo+",
                 "<div id=\"video\" style=\"background:#000;color:#fff;width:480px;height:270px\">"
                 "<button id=\"go\" style=\"width:480px;height:270px;font-size:40px\" "
                 "onclick=\"document.getElementById('video').requestFullscreen()\">全画面で再生"
                 "</button></div><script>document.addEventListener('fullscreenchange',function(){"
                 "document.title=document.fullscreenElement?'fullscreen:on':'fullscreen:off';});"
                 "</script>",
                 signedIn(req)),
            Html);
    });
}
