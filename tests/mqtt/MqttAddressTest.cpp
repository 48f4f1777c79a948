// The broker address as MARLO_PORT spells it, and the credentials file: what
// is taken, what is refused and the reason given.
#include "platform/port/MqttLink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace port;

TEST(MqttAddress, TakesHostPortAndTopicWithTheDefaultPortOfEachScheme)
{
    struct Case {
        const char* url;
        bool tls;
        const char* host;
        int port;
        const char* topic;
    } cases[] = {
        {"mqtt://broker.local/robots/r1", false, "broker.local", 1883, "robots/r1"},
        {"mqtt://127.0.0.1:18830/r", false, "127.0.0.1", 18830, "r"},
        {"mqtts://classroom/robot", true, "classroom", 8883, "robot"},
        {"mqtts://classroom:9000/a/b/c", true, "classroom", 9000, "a/b/c"},
        {"mqtt://[::1]:1884/robots/r2", false, "::1", 1884, "robots/r2"},
        {"mqtt://[fe80::1]/t", false, "fe80::1", 1883, "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const MqttEndpointParse parsed = ParseMqttUrl(c.url);
        ASSERT_TRUE(parsed.endpoint) << parsed.error;
        EXPECT_EQ(parsed.endpoint->tls, c.tls);
        EXPECT_EQ(parsed.endpoint->host, c.host);
        EXPECT_EQ(parsed.endpoint->port, c.port);
        EXPECT_EQ(parsed.endpoint->topic, c.topic);
    }
    EXPECT_EQ(ParseMqttUrl("mqtt://[::1]:1884/robots/r2").endpoint->Url(), "mqtt://[::1]:1884/robots/r2");
}

TEST(MqttAddress, RefusesAWrongAddressWithItsReason)
{
    struct Case {
        const char* url;
        const char* reason;
    } cases[] = {
        {"http://broker/robot", "starts with neither mqtt:// nor mqtts://"},
        {"mqtt://broker", "no topic"},
        {"mqtt://broker/", "no topic"},
        {"mqtt:///robot", "no host"},
        {"mqtt://broker:/robot", "an empty port"},
        {"mqtt://broker:0/robot", "'0' is not a port number"},
        {"mqtt://broker:65536/robot", "'65536' is not a port number"},
        {"mqtt://broker:18x3/robot", "'18x3' is not a port number"},
        {"mqtt://[::1/robot", "without its closing bracket"},
        {"mqtt://broker/robots/+", "holds a wildcard"},
        {"mqtt://broker/robots/#", "holds a wildcard"},
        {"mqtt://user:secret@broker/robot", "does not belong in the address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const MqttEndpointParse parsed = ParseMqttUrl(c.url);
        EXPECT_FALSE(parsed.endpoint);
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
        EXPECT_NE(parsed.error.find("use mqtt://HOST[:PORT]/TOPIC"), std::string::npos) << parsed.error;
    }
}

class CredentialsFile : public testing::Test {
protected:
    std::string Write(const std::string& text, mode_t mode)
    {
        const std::string path = folder / "credentials";
        std::remove(path.c_str());
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
        return path;
    }
    TempDir folder;
};

TEST_F(CredentialsFile, ReadsTheUserNameAndPasswordOfAPrivateFile)
{
    struct Case {
        const char* text;
        const char* user;
        const char* password;
    } cases[] = {
        {"robot\nsecret\n", "robot", "secret"},
        {"robot\nsecret", "robot", "secret"},
        {"robot\r\nsecret\r\n", "robot", "secret"},
        {"robot\n pass with spaces \n", "robot", " pass with spaces "},
        {"robot\n\n", "robot", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MqttCredentialsRead read = ReadMqttCredentials(Write(c.text, 0600));
        ASSERT_TRUE(read.credentials) << read.error;
        EXPECT_EQ(read.credentials->user, c.user);
        EXPECT_EQ(read.credentials->password, c.password);
    }
    EXPECT_TRUE(ReadMqttCredentials(Write("robot\nsecret\n", 0400)).credentials);
}

TEST_F(CredentialsFile, RefusesAFileOthersMayReadOrThatIsNotTwoLines)
{
    struct Case {
        const char* text;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"robot\nsecret\n", 0644, "other users may read it (mode 0644); make it private with chmod 600"},
        {"robot\nsecret\n", 0640, "(mode 0640)"},
        {"robot\nsecret\n", 0602, "(mode 0602)"},
        {"robot", 0600, "the user name on its first line and the password on its second"},
        {"\nsecret\n", 0600, "its first line (the user name) is empty"},
        {"robot\nsecret\nmore\n", 0600, "more than two lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string path = Write(c.text, c.mode);
        const MqttCredentialsRead read = ReadMqttCredentials(path);
        EXPECT_FALSE(read.credentials);
        EXPECT_NE(read.error.find("credentials file " + path + " (MARLO_MQTT_CREDENTIALS) refused: "),
                  std::string::npos)
            << read.error;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
        EXPECT_EQ(read.error.find("secret"), std::string::npos) << "the password never shows";
    }
    EXPECT_NE(ReadMqttCredentials(folder / "absent").error.find("cannot be opened"), std::string::npos);
    EXPECT_NE(ReadMqttCredentials(folder.path()).error.find("not a regular file"), std::string::npos);
}

TEST_F(CredentialsFile, TheEnvironmentNamesTheFileAndACaFileOnlyForTls)
{
    const std::string path = Write("robot\nsecret\n", 0600);
    setenv("MARLO_MQTT_CREDENTIALS", path.c_str(), 1);
    MqttConnectionSetup setup = MqttConnectionFromEnvironment("mqtt://broker/robot");
    ASSERT_TRUE(setup.connection) << setup.error;
    ASSERT_TRUE(setup.connection->credentials);
    EXPECT_EQ(setup.connection->credentials->user, "robot");

    chmod(path.c_str(), 0644);
    setup = MqttConnectionFromEnvironment("mqtt://broker/robot");
    EXPECT_FALSE(setup.connection);
    EXPECT_NE(setup.error.find("other users may read it"), std::string::npos) << setup.error;
    unsetenv("MARLO_MQTT_CREDENTIALS");

    setenv("MARLO_MQTT_CA", (folder / "ca.crt").c_str(), 1);
    setup = MqttConnectionFromEnvironment("mqtt://broker/robot");
    EXPECT_FALSE(setup.connection);
    EXPECT_NE(setup.error.find("is not a TLS address (use mqtts://)"), std::string::npos) << setup.error;
    setup = MqttConnectionFromEnvironment("mqtts://broker/robot");
    ASSERT_TRUE(setup.connection) << setup.error;
    EXPECT_EQ(setup.connection->caFile, folder / "ca.crt");
    unsetenv("MARLO_MQTT_CA");
}
