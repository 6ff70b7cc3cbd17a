// The sending of a command's reply to the page that called it.
#include "framework/commands/commands.h"

namespace fw::commands {

void answer(const fw::Responder& responder, Reply reply) {
    switch (reply.form) {
        case Reply::Form::Error:
            responder.reject(std::move(reply.text));
            return;
        case Reply::Form::JsonText:
            // Written by our own record writers, in the record's member order.
            responder.resolve_json_text(std::move(reply.text));
            return;
        case Reply::Form::Value:
            responder.resolve(reply.value);
            return;
        case Reply::Form::Later:
            return;
    }
}

}  // namespace fw::commands
