// Types the stand-in PowerShell host defines once per process: the exchange with the program that
// started it, and the administrator check the scripts make through Windows' own type names, which
// PowerShell resolves before the System-prefixed .NET types of the same name.
using System;
using System.IO;

namespace VyreStandIn {
    public static class Exchange {
        static readonly object Gate = new object();
        public static TextReader In;
        public static TextWriter Out;
        // Whether the run under way was started elevated.
        public static bool Elevated;

        // Sends one request line and returns the one answer line.
        public static string Call(string line) {
            lock (Gate) {
                Out.Write(line + "\n");
                Out.Flush();
                string answer = In.ReadLine();
                if (answer == null) {
                    throw new IOException("The stand-in closed its side of the exchange.");
                }
                return answer;
            }
        }
    }
}

namespace Security.Principal {
    public enum WindowsBuiltInRole {
        Administrator = 544,
        User = 545,
        Guest = 546,
        PowerUser = 547,
        AccountOperator = 548,
        SystemOperator = 549,
        PrintOperator = 550,
        BackupOperator = 551,
        Replicator = 552
    }

    public class WindowsIdentity {
        public string Name { get { return Environment.GetEnvironmentVariable("USERDOMAIN") + "\\" + Environment.GetEnvironmentVariable("USERNAME"); } }
        public static WindowsIdentity GetCurrent() { return new WindowsIdentity(); }
    }

    public class WindowsPrincipal {
        public WindowsPrincipal(WindowsIdentity identity) { Identity = identity; }
        public WindowsIdentity Identity { get; private set; }
        public bool IsInRole(WindowsBuiltInRole role) {
            if (role == WindowsBuiltInRole.Administrator) {
                return VyreStandIn.Exchange.Elevated;
            }
            return role == WindowsBuiltInRole.User;
        }
    }
}
