// The save-file dialog through the test driver: what the request showed, the default extension,
// cancel and failure codes, the overwrite prompt and the path-must-exist check (each a message
// box over the dialog, after which the dialog asks again), and a buffer too small for the path.
#include "platform/dialogs.h"
#include "platform/test_driver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;
using platform::testing::TestDriver;

constexpr char bitmapFilter[] = "Bitmaps (*.bmp)\0*.bmp\0";

struct SaveCall {
    bool chosen = false;
    std::string path;
    unsigned error = 0;
};

SaveCall save(unsigned flags = ofnPathMustExist | ofnShowHelp | ofnHideReadOnly | ofnOverwritePrompt,
              int bufferSize = 512) {
    std::string buffer(static_cast<std::size_t>(bufferSize), '\0');
    SaveFileRequest request;
    request.filter = bitmapFilter;
    request.file = buffer.data();
    request.fileSize = bufferSize;
    request.title = "Select Bitmap File";
    request.defaultExtension = "BMP";
    request.flags = flags;
    SaveCall call;
    call.chosen = getSaveFileName(request);
    call.path = buffer.c_str();
    call.error = commonDialogError();
    return call;
}

class SaveFileDialogTest : public ::testing::Test {
protected:
    std::string inDir(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    QTemporaryDir dir;
    TestDriver driver;
};

TEST_F(SaveFileDialogTest, DefaultExtensionIsAppendedOnlyToANameWithoutOne) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {{"picture", "picture.BMP"}, {"picture.bmp", "picture.bmp"},
                          {"run.1", "run.1"}, {"my pictures", "my pictures.BMP"}};
    for (const Case& c : cases) {
        driver.answerSaveFile(inDir(c.typed));
        const SaveCall call = save();
        EXPECT_TRUE(call.chosen) << c.typed;
        EXPECT_EQ(call.path, inDir(c.expected));
        EXPECT_EQ(call.error, 0u);
    }
    ASSERT_EQ(driver.saveFileDialogs().size(), 4u);
    const auto& shown = driver.saveFileDialogs()[0];
    EXPECT_EQ(shown.title, "Select Bitmap File");
    EXPECT_EQ(shown.filter, (std::vector<std::string>{"Bitmaps (*.bmp)", "*.bmp"}));
    EXPECT_EQ(shown.defaultExtension, "BMP");
    EXPECT_EQ(shown.flags, 0x816u);
    EXPECT_TRUE(driver.messageBoxes().empty());
}

TEST_F(SaveFileDialogTest, CancelAndFailureAreToldApartByTheErrorCode) {
    driver.cancelSaveFile();
    SaveCall call = save();
    EXPECT_FALSE(call.chosen);
    EXPECT_EQ(call.error, 0u);
    EXPECT_EQ(call.path, "");

    driver.failSaveFile(fnErrInvalidFileName);
    call = save();
    EXPECT_FALSE(call.chosen);
    EXPECT_EQ(call.error, fnErrInvalidFileName);

    call = save();   // nothing scripted: the user cancels
    EXPECT_FALSE(call.chosen);
    EXPECT_EQ(call.error, 0u);

    driver.answerSaveFile(inDir("long-enough-name"));
    call = save(ofnPathMustExist, 8);
    EXPECT_FALSE(call.chosen);
    EXPECT_EQ(call.error, fnErrBufferTooSmall);
}

TEST_F(SaveFileDialogTest, AnExistingFileIsReplacedOnlyAfterConfirmation) {
    QFile existing(QString::fromStdString(inDir("old.BMP")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    driver.answerSaveFile(inDir("old"));   // "old.BMP" exists: No, then the dialog again
    driver.answerSaveFile(inDir("old"));   // Yes this time
    driver.answerMessageBoxes({idNo, idYes});
    SaveCall call = save();
    EXPECT_TRUE(call.chosen);
    EXPECT_EQ(call.path, inDir("old.BMP"));
    ASSERT_EQ(driver.messageBoxes().size(), 2u);
    EXPECT_EQ(driver.messageBoxes()[0].text, inDir("old.BMP") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(driver.messageBoxes()[0].caption, "Select Bitmap File");
    EXPECT_EQ(driver.saveFileDialogs().size(), 2u);

    driver.clearMessageBoxes();
    driver.answerSaveFile(inDir("old"));
    call = save(ofnPathMustExist);         // without the prompt flag nobody asks
    EXPECT_TRUE(call.chosen);
    EXPECT_TRUE(driver.messageBoxes().empty());
}

TEST_F(SaveFileDialogTest, AMissingFolderIsRefusedAndTheDialogAsksAgain) {
    const std::string missing = inDir("no-such-folder/picture");
    driver.answerSaveFile(missing);
    driver.answerSaveFile(inDir("picture"));
    const SaveCall call = save();
    EXPECT_TRUE(call.chosen);
    EXPECT_EQ(call.path, inDir("picture.BMP"));
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_NE(driver.messageBoxes()[0].text.find("Path does not exist."), std::string::npos);

    driver.clearMessageBoxes();
    driver.answerSaveFile(missing);
    EXPECT_TRUE(save(0).chosen) << "without the flag the path is handed back as it is";
    EXPECT_TRUE(driver.messageBoxes().empty());
}

}  // namespace
