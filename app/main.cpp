#include "ui/Application.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) {
    ui::Application application(argc, argv);
    return application.run([] {
        auto form = std::make_unique<TForm2>();
        Form2 = form.get();
        return std::unique_ptr<QWidget>(std::move(form));
    });
}
