// Writes the server's frames (invented dialog) as the first corpus of chat_frames_fuzz.
#include <fstream>
#include <string>

// Writes five JSON texts, one per file, into the folder given as the only argument. They carry no
// selector byte, because the fuzz target reads its whole input as one frame.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // Neighbouring literals without a comma join into one frame, so the first three pieces are one
    // seed. Values vary in form: a count as text, a fractional time, an array at the top.
    const std::string seeds[] = {
        R"({"type":"snapshot","success":true,"dialog":{"ticket_id":"t-1","status":"open","unreadUserCount":"2"},)"
        R"("messages":[{"message_id":"m-1","author_type":"support","body":"Hello","created_at_unix":1700000000},)"
        R"({"messageId":"m-2","authorType":"user","body":"My VPN drops","deliveredAtUnix":1700000001.5}]})",
        R"({"type":"message","success":"TRUE","client_message_id":"app-1700000000000001",)"
        R"("support_message":{"message_id":"m-3","author_type":"user","body":"Thanks"}})",
        R"({"type":"error","client_message_id":"app-1","message":" Slow down ","error_code":"rate_limited"})",
        R"({"type":"Snapshot","success":1,"message":{"nested":[1,2,{"x":null}]},"messages":"none"})",
        R"([{"type":"snapshot"}])",
    };
    int n = 0;
    for (const std::string& seed : seeds) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++)) << seed;
    return 0;
}
